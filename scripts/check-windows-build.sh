#!/usr/bin/env bash
# Cross-compiles spyglass.dll with MinGW-w64 to keep the Windows path building,
# and checks that it exports exactly plugMain and SetLogCallback.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! dpkg-query -W -f='${Status}' g++-mingw-w64-x86-64-posix 2>/dev/null | grep -q "install ok installed"; then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
fi

cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-windows -j "$(nproc)" --target spyglass
exports=$(x86_64-w64-mingw32-objdump -p build-windows/spyglass.dll \
  | sed -n '/Ordinal\/Name Pointer/,/^$/p' | tail -n +2 | grep -o '\] .*' | cut -c3- | sort | tr '\n' ' ')
if [ "$exports" != "SetLogCallback plugMain " ]; then
  echo "spyglass.dll exports: $exports" >&2
  exit 1
fi
echo "windows build: spyglass.dll exports $exports"
