#!/usr/bin/env bash
# Builds the macOS plugin on Linux: build-macos/Spyglass.bundle, with one
# universal executable (arm64 and x86_64, macOS 11.0 or later), and
# build-macos/spyglass-detect, universal too. Each architecture is built in
# build-macos/<arch>/ with Zig's clang and Debian's ld64.lld
# (cmake/macos.cmake); llvm-lipo joins the slices. Nothing here runs the
# result: scripts/check-macos-build.sh checks it file by file.
# Usage: scripts/build-macos.sh
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
bash scripts/apt-install.sh lld-14 llvm-14
bash scripts/install-zig.sh >/dev/null
version=$(sed -n 's/^#define SPYGLASS_VERSION "\(.*\)"/\1/p' base/version.h)

for arch in arm64 x86_64; do
  cmake --no-warn-unused-cli -S . -B "build-macos/$arch" -DCMAKE_TOOLCHAIN_FILE=cmake/macos.cmake -DSPYGLASS_MACOS_ARCH="$arch" \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "build-macos/$arch" -j "$(nproc)" --target spyglass spyglass-detect
done

bundle=build-macos/Spyglass.bundle
rm -rf "$bundle"
mkdir -p "$bundle/Contents/MacOS"
sed "s/@VERSION@/$version/g" packaging/Info.plist.in >"$bundle/Contents/Info.plist"
printf 'BNDL????' >"$bundle/Contents/PkgInfo"
llvm-lipo-14 -create build-macos/arm64/Spyglass build-macos/x86_64/Spyglass -output "$bundle/Contents/MacOS/Spyglass"
llvm-lipo-14 -create build-macos/arm64/apps/spyglass-detect build-macos/x86_64/apps/spyglass-detect \
  -output build-macos/spyglass-detect
echo "macos build: $bundle and build-macos/spyglass-detect ($version, arm64 and x86_64)"
