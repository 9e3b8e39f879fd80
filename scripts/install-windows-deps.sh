#!/usr/bin/env bash
# Installs what the Windows cross-build and its checks need: MinGW-w64, Wine,
# and Xvfb with Mesa's GLX for the WGL host under Wine.
set -euo pipefail
bash "$(dirname "$0")/apt-install.sh" g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64 xvfb xauth \
  libgl1-mesa-dri libglx-mesa0 python3
