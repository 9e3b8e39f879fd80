#!/usr/bin/env bash
# Installs what the Windows cross-build and its checks need: MinGW-w64, Wine,
# and Xvfb with Mesa's GLX for the WGL host under Wine. Idempotent: when all
# is present it touches nothing and needs no network.
set -euo pipefail

missing=()
for p in g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64 xvfb xauth libgl1-mesa-dri libglx-mesa0 \
         python3; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}" >&2
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
