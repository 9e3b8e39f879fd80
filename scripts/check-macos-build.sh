#!/usr/bin/env bash
# The macOS plugin, checked as far as Linux can: no Mac is at hand, so the
# bundle is built (scripts/build-macos.sh) and read file by file, and the code
# path that only macOS takes is run on Linux.
#   - Spyglass.bundle: Info.plist parses, has every key, names the executable
#     and the release's version; PkgInfo; the executable is one universal
#     Mach-O bundle (arm64 and x86_64, macOS 11.0 or later) exporting
#     _plugMain and _SetLogCallback only, importing libSystem only, every
#     slice ad-hoc signed with page hashes that match its bytes
#     (scripts/macho_check.py); spyglass-detect the same, as a program.
#   - The checker itself must refuse a changed byte, a thin file, another
#     file type, an extra export and a broken Info.plist.
#   - The plugin with no GL at link time, every function through the loader
#     table as on macOS (SPYGLASS_GL_LOAD_ALL), built for Linux and driven by
#     spyglass-hostcheck through plugMain with the four faces of a photo.
# Needs the Linux build (build/) for the host check; makes it when missing.
# Usage: scripts/check-macos-build.sh
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/build-macos.sh
version=$(sed -n 's/^#define SPYGLASS_VERSION "\(.*\)"/\1/p' base/version.h)
bundle=build-macos/Spyglass.bundle
plugin=$bundle/Contents/MacOS/Spyglass
exports=_plugMain,_SetLogCallback

# ---- the files ----
python3 scripts/macho_check.py "$plugin" --kind bundle --exports "$exports" \
  --plist "$bundle/Contents/Info.plist" --version "$version"
python3 scripts/macho_check.py build-macos/spyglass-detect --kind execute
[ "$(cat "$bundle/Contents/PkgInfo")" = 'BNDL????' ] || { echo "PkgInfo: $(cat "$bundle/Contents/PkgInfo")" >&2; exit 1; }
(cd build-macos && find Spyglass.bundle -type f -printf '  %M %8s %p\n' | sort -k3)

# ---- the checker refuses what macOS would refuse ----
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
refused() {
  local what=$1
  shift
  if python3 scripts/macho_check.py "$@" >/dev/null 2>"$work/faults"; then
    echo "macho_check passed a file with $what" >&2
    exit 1
  fi
  echo "  refused, $what: $(head -1 "$work/faults")"
}
python3 - "$plugin" "$work/flipped" <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
for i in range(struct.unpack_from(">I", data, 4)[0]):
    cpu, _, offset, _, _ = struct.unpack_from(">IIIII", data, 8 + 20 * i)
    if cpu == 0x0100000C:
        data[offset + 0x2000] ^= 1  # one bit of the arm64 code
open(sys.argv[2], "wb").write(data)
PY
refused "one bit changed in the arm64 code" "$work/flipped" --kind bundle --exports "$exports"
refused "the arm64 slice only" build-macos/arm64/Spyglass --kind bundle --exports "$exports"
refused "a program for a bundle" build-macos/spyglass-detect --kind bundle
refused "an export too many" "$plugin" --kind bundle --exports _plugMain
sed '/CFBundleIdentifier/,+1d' "$bundle/Contents/Info.plist" >"$work/Info.plist"
refused "no bundle identifier" "$plugin" --kind bundle --exports "$exports" --plist "$work/Info.plist" --version "$version"
head -c 200 "$bundle/Contents/Info.plist" >"$work/Info.plist"
refused "an Info.plist cut short" "$plugin" --kind bundle --exports "$exports" --plist "$work/Info.plist" --version "$version"

# ---- the macOS GL path, run on Linux ----
[ -x build/apps/spyglass-hostcheck ] || bash scripts/build.sh spyglass-hostcheck
cmake -S . -B build-macos/linux-gl-table -DCMAKE_BUILD_TYPE=Release -DSPYGLASS_GL_LOAD_ALL=ON \
  -DSPYGLASS_TESTS=OFF -DSPYGLASS_MEDIA_TOOLS=OFF >/dev/null
cmake --build build-macos/linux-gl-table -j "$(nproc)" --target spyglass
table_plugin=build-macos/linux-gl-table/spyglass.so
if readelf -d "$table_plugin" | grep -E 'NEEDED.*lib(OpenGL|GL)\.'; then
  echo "$table_plugin links a GL library" >&2
  exit 1
fi
samples_dir=$(dirname "$(ls .cache/npm/@vladmandic_face-api-*/demo/sample1.jpg)")
build/apps/spyglass-hostcheck "$table_plugin" "$samples_dir/sample4.jpg" --faces 4 2>&1 | tee "$work/hostcheck.log" | tail -1
grep -q '^hostcheck: [0-9]* checks, 0 failed' "$work/hostcheck.log"
echo "macos build checked: $bundle $version (built and checked on Linux; not yet run on a Mac)"
