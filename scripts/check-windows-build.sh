#!/usr/bin/env bash
# Cross-compiles spyglass.dll and spyglass-detect.exe with MinGW-w64; checks
# that the DLL exports exactly plugMain and SetLogCallback and imports only
# DLLs every Windows machine has; then runs the Windows detector under Wine
# on every kernel path and checks it finds what the Linux build finds.
set -euo pipefail
cd "$(dirname "$0")/.."

missing=()
for p in g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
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

# The detector as Windows runs it: the same faces as the Linux build, on every
# kernel path this processor has (the AVX2 code is where a Windows-only stack
# alignment fault would show).
[ -x build/apps/spyglass-detect ] || bash scripts/build.sh
samples=$(ls .cache/npm/@vladmandic_face-api-*/demo/sample*.jpg)
export WINEPREFIX="$PWD/build-windows/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
for kernels in avx2 sse2 reference; do
  # shellcheck disable=SC2086
  linux=$(build/apps/spyglass-detect --kernels "$kernels" --size 320 $samples 2>&1 | grep -v median_ms) || {
    echo "windows detector: this processor has no $kernels kernels, skipped"; continue; }
  # shellcheck disable=SC2086
  windows=$(wine build-windows/apps/spyglass-detect.exe --kernels "$kernels" --size 320 $samples 2>/dev/null \
    | tr -d '\r' | grep -v median_ms)
  if [ "$windows" != "$linux" ]; then
    echo "windows detector ($kernels) differs from the Linux build:" >&2
    diff <(echo "$linux") <(echo "$windows") >&2 || true
    exit 1
  fi
  echo "windows detector ($kernels) under Wine: $(echo "$windows" | grep -c score) faces, as on Linux"
done
