#!/usr/bin/env bash
# Cross-compiles spyglass.dll (and spyglass-detect.exe) with MinGW-w64, and
# checks that the DLL exports exactly plugMain and SetLogCallback and imports
# only DLLs every Windows machine has.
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
cmake --build build-windows -j "$(nproc)" --target spyglass spyglass-detect
exports=$(x86_64-w64-mingw32-objdump -p build-windows/spyglass.dll \
  | sed -n '/Ordinal\/Name Pointer/,/^$/p' | tail -n +2 | grep -o '\] .*' | cut -c3- | sort | tr '\n' ' ')
if [ "$exports" != "SetLogCallback plugMain " ]; then
  echo "spyglass.dll exports: $exports" >&2
  exit 1
fi
imports=$(x86_64-w64-mingw32-objdump -p build-windows/spyglass.dll | sed -n 's/^\s*DLL Name: //p' | sort | tr '\n' ' ')
for dll in $imports; do
  case "${dll,,}" in
    kernel32.dll|user32.dll|gdi32.dll|msvcrt.dll|opengl32.dll|api-ms-win-crt-*.dll|ucrtbase.dll) ;;
    *) echo "spyglass.dll imports $dll, which is not a system DLL (all: $imports)" >&2; exit 1 ;;
  esac
done
echo "windows build: spyglass.dll exports $exports; imports $imports"
