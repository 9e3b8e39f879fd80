#!/usr/bin/env bash
# Makes the release packages in dist/ (or the folder given):
#   Spyglass-<version>-windows-x64.zip   spyglass.dll, install text, licences
#   Spyglass-<version>-linux-x64.tar.gz  spyglass.so, install text, licences
#   Spyglass-<version>-macos.zip         Spyglass.bundle, install text, licences
# The plugins are built in Release from scratch-safe build folders
# (build-release/, build-windows/, build-macos/); the version comes from
# base/version.h.
# Usage: scripts/package.sh [OUT_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$(mkdir -p "${1:-dist}" && cd "${1:-dist}" && pwd)
version=$(sed -n 's/^#define SPYGLASS_VERSION "\(.*\)"/\1/p' base/version.h)

bash scripts/install-deps.sh
bash scripts/install-windows-deps.sh
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DSPYGLASS_TESTS=OFF >/dev/null
cmake --build build-release -j "$(nproc)" --target spyglass
cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-windows -j "$(nproc)" --target spyglass
bash scripts/build-macos.sh
python3 scripts/macho_check.py build-macos/Spyglass.bundle/Contents/MacOS/Spyglass --kind bundle \
  --exports _plugMain,_SetLogCallback --plist build-macos/Spyglass.bundle/Contents/Info.plist --version "$version" >/dev/null
zig_root=$(dirname "$(bash scripts/install-zig.sh)")

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

# One package's folder: the plugin file, the install text and every licence
# that applies to what the file contains. Windows gets CRLF texts. The macOS
# bundle is not stripped: that would break its signature.
fill() {
  local dir=$1 plugin=$2 install=$3 crlf=$4
  mkdir -p "$dir/licenses"
  cp -R "$plugin" "$dir/"
  [ "$strip" = none ] || "$strip" --strip-unneeded "$dir/$(basename "$plugin")"  # our symbols stay in the build folders
  # The parameter table is one text for every package.
  sed -e "s/@VERSION@/$version/g" -e '/^@PARAMETERS@$/{r packaging/parameters.txt' -e 'd}' "packaging/$install" \
    >"$dir/INSTALL.txt"
  cp LICENSE "$dir/LICENSE.txt"
  cp NOTICE "$dir/NOTICE.txt"
  cp hud/fonts/OFL-*.txt "$dir/licenses/"
  cp packaging/licenses/{Apache-2.0,stb,Unicode-DFS-2016}.txt "$dir/licenses/"
  if [ "$crlf" = yes ]; then
    # The runtimes spyglass.dll links statically.
    cp packaging/licenses/{GPL-3.0,GCC-exception-3.1,mingw-w64-runtime}.txt "$dir/licenses/"
    find "$dir" -name '*.txt' -exec sed -i 's/\r*$/\r/' {} +
  fi
  if [ "$install" = INSTALL-macos.txt ]; then
    # The runtimes the bundle links statically, their texts from the Zig
    # package they were built from: LLVM's libc++ and libc++abi, Zig's compiler-rt.
    cp "$zig_root/lib/libcxx/LICENSE.TXT" "$dir/licenses/libc++.txt"
    cp "$zig_root/lib/libcxxabi/LICENSE.TXT" "$dir/licenses/libc++abi.txt"
    cp "$zig_root/LICENSE" "$dir/licenses/zig-compiler-rt.txt"
  fi
  # The licence texts themselves: none may send the reader to this machine's files.
  if grep -rl -e '/usr/share' -e 'On Debian systems' "$dir"; then
    echo "package: a text above points to a Linux path instead of holding the licence" >&2
    exit 1
  fi
}

win=Spyglass-$version-windows-x64
lin=Spyglass-$version-linux-x64
mac=Spyglass-$version-macos
strip=x86_64-w64-mingw32-strip fill "$stage/$win" build-windows/spyglass.dll INSTALL-windows.txt yes
strip=strip fill "$stage/$lin" build-release/spyglass.so INSTALL-linux.txt no
chmod 644 "$stage/$lin/spyglass.so"
strip=none fill "$stage/$mac" build-macos/Spyglass.bundle INSTALL-macos.txt no

rm -f "$out/$win.zip" "$out/$lin.tar.gz" "$out/$mac.zip"
(cd "$stage" && python3 -m zipfile -c "$out/$win.zip" "$win/")
tar -C "$stage" --owner=0 --group=0 --numeric-owner -czf "$out/$lin.tar.gz" "$lin"
(cd "$stage" && python3 -m zipfile -c "$out/$mac.zip" "$mac/")

for f in "$out/$win.zip" "$out/$lin.tar.gz" "$out/$mac.zip"; do
  echo "${f#"$root"/}: $(du -h "$f" | cut -f1)"
done
python3 -m zipfile -l "$out/$win.zip"
tar -tvzf "$out/$lin.tar.gz"
python3 -m zipfile -l "$out/$mac.zip"
