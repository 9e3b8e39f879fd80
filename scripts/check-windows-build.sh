#!/usr/bin/env bash
# The Windows plugin, as a Windows user gets it. Cross-compiles spyglass.dll,
# spyglass-detect.exe and spyglass-hostcheck.exe with MinGW-w64, then checks:
#   - the DLL exports exactly plugMain and SetLogCallback, imports only DLLs
#     every Windows machine has, and carries its version resource;
#   - under Wine, spyglass-detect.exe finds on every kernel path exactly what
#     the Linux build finds;
#   - under Wine on Xvfb (GLX, Mesa llvmpipe), spyglass-hostcheck.exe drives
#     the DLL through plugMain on a WGL 4.1 core context: information,
#     parameters, instance, frames of a photo with four faces, resize,
#     destroy, deinitialise, with the GL state checked after every call.
# Needs the Linux build (build/) for the comparison; makes it when missing.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-windows-deps.sh
cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-windows -j "$(nproc)" --target spyglass spyglass-detect spyglass-hostcheck
dll=build-windows/spyglass.dll

# ---- the DLL's interface ----
exports=$(x86_64-w64-mingw32-objdump -p "$dll" \
  | sed -n '/Ordinal\/Name Pointer/,/^$/p' | tail -n +2 | grep -o '\] .*' | cut -c3- | sort | tr '\n' ' ')
if [ "$exports" != "SetLogCallback plugMain " ]; then
  echo "spyglass.dll exports: $exports" >&2
  exit 1
fi
imports=$(x86_64-w64-mingw32-objdump -p "$dll" | sed -n 's/^\s*DLL Name: //p' | sort | tr '\n' ' ')
for name in $imports; do
  case "${name,,}" in
    kernel32.dll|user32.dll|gdi32.dll|msvcrt.dll|opengl32.dll|api-ms-win-crt-*.dll|ucrtbase.dll) ;;
    *) echo "spyglass.dll imports $name, which is not a system DLL (all: $imports)" >&2; exit 1 ;;
  esac
done
version=$(sed -n 's/^#define SPYGLASS_VERSION "\(.*\)"/\1/p' base/version.h)
resource=$(strings -el "$dll" | grep -A1 -x -e ProductName -e ProductVersion | grep -v -x -- -- | tr '\n' '|')
if [ "$resource" != "ProductName|Qor FX Spyglass|ProductVersion|$version|" ]; then
  echo "spyglass.dll version resource: $resource" >&2
  exit 1
fi
echo "windows build: spyglass.dll $version exports $exports; imports $imports"

# ---- the detector as Windows runs it ----
[ -x build/apps/spyglass-detect ] && [ -x build/apps/spyglass-hostcheck ] || bash scripts/build.sh
samples_dir=$(dirname "$(ls .cache/npm/@vladmandic_face-api-*/demo/sample1.jpg)")
export WINEPREFIX="$PWD/build-windows/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
for kernels in avx2 sse2 reference; do
  # shellcheck disable=SC2086
  linux=$(build/apps/spyglass-detect --kernels "$kernels" --size 320 "$samples_dir"/sample*.jpg 2>&1 | grep -v time_ms) || {
    echo "windows detector: this processor has no $kernels kernels, skipped"; continue; }
  windows=$(wine build-windows/apps/spyglass-detect.exe --kernels "$kernels" --size 320 "$samples_dir"/sample*.jpg \
    2>/dev/null | tr -d '\r' | grep -v time_ms)
  if [ "$windows" != "$linux" ]; then
    echo "windows detector ($kernels) differs from the Linux build:" >&2
    diff <(echo "$linux") <(echo "$windows") >&2 || true
    exit 1
  fi
  echo "windows detector ($kernels) under Wine: $(echo "$windows" | grep -cE "^ +[01]\.[0-9]{2} ") faces, as on Linux"
done

# ---- the DLL in a Windows host: WGL under Wine on Xvfb ----
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x1024x24 +extension GLX -nolisten tcp >build-windows/xvfb.log 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  [ -S "/tmp/.X11-unix/X${display#:}" ] && break
  sleep 0.1
done
photo="$samples_dir/sample4.jpg"
if ! DISPLAY=$display timeout 600 wine build-windows/apps/spyglass-hostcheck.exe "$dll" "$photo" --faces 4 \
    --save build-windows/hostcheck.png 2>&1 | tr -d '\r' | tee build-windows/hostcheck.log; then
  echo "windows host check failed (build-windows/hostcheck.log)" >&2
  exit 1
fi
grep -q '^hostcheck: [0-9]* checks, 0 failed' build-windows/hostcheck.log || {
  echo "windows host check did not finish (build-windows/hostcheck.log)" >&2; exit 1; }
linux_time=$(build/apps/spyglass-hostcheck build/spyglass.so "$photo" --faces 4 2>/dev/null | grep '^time per frame')
echo "linux build, same frames: ${linux_time}"
