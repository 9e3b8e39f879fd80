#!/usr/bin/env bash
# Cross-builds the plugin for Linux on AArch64 with Debian's
# g++-aarch64-linux-gnu into build-arm64/ (without the FFmpeg tools), then
# runs it under qemu-aarch64 with Debian's arm64 libraries and Mesa:
#   - the detector's tests: every vector set (NEON) against the scalar
#     reference over the shape tables, and the real model on every path;
#   - spyglass-detect on the sample photos with the NEON kernels at 320, 480
#     and 640, and two of them at crowd: the same faces, line for line, as the
#     x86-64 build finds;
#   - the GL toolkit and plugin GL tests, and spyglass-hostcheck with the four
#     faces of a photo, on arm64 Mesa (llvmpipe).
# qemu runs with -L / and the multiarch libraries: with the cross tree's own
# loader (-L /usr/aarch64-linux-gnu) every pthread_create spins forever.
# Usage: scripts/check-arm64.sh
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  "${sudo_cmd[@]}" dpkg --add-architecture arm64
  bash scripts/apt-install.sh --update >/dev/null
fi
bash scripts/apt-install.sh g++-aarch64-linux-gnu qemu-user \
  libgtest-dev:arm64 libgmock-dev:arm64 libegl-dev:arm64 libgl-dev:arm64 libopengl-dev:arm64 \
  libegl1:arm64 libgl1:arm64 libopengl0:arm64 libegl-mesa0:arm64 libgl1-mesa-dri:arm64

[ -x build/apps/spyglass-detect ] || bash scripts/build.sh spyglass-detect
cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSPYGLASS_MEDIA_TOOLS=OFF >/dev/null
cmake --build build-arm64 -j "$(nproc)" --target spyglass spyglass-detect spyglass-hostcheck \
  detector_ops_test detector_kernels_test detector_model_test gl_toolkit_test plugin_gl_test

run() { qemu-aarch64 -L / "$@"; }
for t in detector_ops_test detector_kernels_test detector_model_test gl_toolkit_test plugin_gl_test; do
  echo "arm64: $t"
  run "build-arm64/tests/$t" --gtest_brief=1
done

samples_dir=$(dirname "$(ls .cache/npm/@vladmandic_face-api-*/demo/sample1.jpg)")
for size in 320 480 640 crowd; do
  # "crowd" (two passes over a picture 960 long, 20 s a photo under qemu): two photos.
  photos=("$samples_dir"/sample*.jpg)
  [ "$size" = crowd ] && photos=("$samples_dir/sample1.jpg" "$samples_dir/sample4.jpg")
  x86=$(build/apps/spyglass-detect --size "$size" "${photos[@]}" | grep -v -e time_ms -e '^kernels')
  arm=$(run build-arm64/apps/spyglass-detect --kernels neon --size "$size" "${photos[@]}")
  if [ "$(echo "$arm" | grep -v -e time_ms -e '^kernels')" != "$x86" ]; then
    echo "arm64 detector (neon, $size) differs from the x86-64 build:" >&2
    diff <(echo "$x86") <(echo "$arm" | grep -v -e time_ms -e '^kernels') >&2 || true
    exit 1
  fi
  echo "arm64 detector (neon, $size) under qemu: the same $(echo "$arm" | grep -cE '^ +[01]\.[0-9]{2} ') faces as x86-64;" \
    "time_ms $(echo "$arm" | sed -n 's/^ *time_ms \([0-9.]*\).*/\1/p' | tr '\n' ' ')"
done

if ! run build-arm64/apps/spyglass-hostcheck build-arm64/spyglass.so "$samples_dir/sample4.jpg" --faces 4 \
    | tee build-arm64/hostcheck.log; then
  echo "arm64 host check failed (build-arm64/hostcheck.log)" >&2
  exit 1
fi
grep -q '^hostcheck: [0-9]* checks, 0 failed' build-arm64/hostcheck.log
echo "arm64: all checks passed"
