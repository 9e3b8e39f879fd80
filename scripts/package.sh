#!/usr/bin/env bash
# Makes the release packages in dist/ (or the folder given):
#   Spyglass-<version>-windows-x64.zip   spyglass.dll, install text, licences
#   Spyglass-<version>-linux-x64.tar.gz  spyglass.so, install text, licences
# Both plugin files are built in Release from scratch-safe build folders
# (build-release/, build-windows/); the version comes from base/version.h.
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

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

# One package's folder: the plugin file, the install text and every licence
# that applies to what the file contains. Windows gets CRLF texts.
fill() {
  local dir=$1 plugin=$2 install=$3 crlf=$4
  mkdir -p "$dir/licenses"
  cp "$plugin" "$dir/"
  "$strip" --strip-unneeded "$dir/$(basename "$plugin")"  # our symbols stay in the build folders
  sed "s/@VERSION@/$version/g" "packaging/$install" >"$dir/INSTALL.txt"
  cp LICENSE "$dir/LICENSE.txt"
  cp NOTICE "$dir/NOTICE.txt"
  cp hud/fonts/OFL-*.txt "$dir/licenses/"
  cp packaging/licenses/{Apache-2.0,stb,Unicode-DFS-2016}.txt "$dir/licenses/"
  if [ "$crlf" = yes ]; then
    # The runtimes spyglass.dll links statically.
    cp packaging/licenses/{GPL-3.0,GCC-exception-3.1,mingw-w64-runtime}.txt "$dir/licenses/"
    find "$dir" -name '*.txt' -exec sed -i 's/\r*$/\r/' {} +
  fi
  # The licence texts themselves: none may send the reader to this machine's files.
  if grep -rl -e '/usr/share' -e 'On Debian systems' "$dir"; then
    echo "package: a text above points to a Linux path instead of holding the licence" >&2
    exit 1
  fi
}

win=Spyglass-$version-windows-x64
lin=Spyglass-$version-linux-x64
strip=x86_64-w64-mingw32-strip fill "$stage/$win" build-windows/spyglass.dll INSTALL-windows.txt yes
strip=strip fill "$stage/$lin" build-release/spyglass.so INSTALL-linux.txt no
chmod 644 "$stage/$lin/spyglass.so"

rm -f "$out/$win.zip" "$out/$lin.tar.gz"
(cd "$stage" && python3 -m zipfile -c "$out/$win.zip" "$win/")
tar -C "$stage" --owner=0 --group=0 --numeric-owner -czf "$out/$lin.tar.gz" "$lin"

for f in "$out/$win.zip" "$out/$lin.tar.gz"; do
  echo "${f#"$root"/}: $(du -h "$f" | cut -f1)"
done
python3 -m zipfile -l "$out/$win.zip"
tar -tvzf "$out/$lin.tar.gz"
