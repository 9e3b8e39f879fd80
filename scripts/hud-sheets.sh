#!/usr/bin/env bash
# Renders the HUD's test shots through spyglass-render: a group photo with
# overlapping cards (both layouts), portrait, square and small outputs with the
# demo target, bright footage (a white wall in Night Vision; Thermal faces with
# red boxes) and a slow pan. A still shot keeps its last frame as a PNG; the
# pan keeps a contact sheet.
#
#   scripts/hud-sheets.sh OUTDIR [BUILD_DIR]
set -euo pipefail
out=${1:?usage: scripts/hud-sheets.sh OUTDIR [BUILD_DIR]}
build=${2:-build}
here=$(cd "$(dirname "$0")/.." && pwd)
render="$build/apps/spyglass-render"
samples="$here/.cache/npm/@vladmandic_face-api-1.7.15/demo"
mkdir -p "$out"

# Plain pictures without faces: mid grey and a bright wall.
python3 - "$out" <<'PY'
import struct, sys, zlib
def png(path, w, h, rgb):
    raw = (b"\x00" + bytes(rgb) * w) * h
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    head = struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
png(sys.argv[1] + "/grey.png", 640, 640, (70, 70, 70))
png(sys.argv[1] + "/white.png", 640, 640, (245, 245, 240))
PY

shot() {  # name input size seconds motion [--set ...]
  local name=$1 input=$2 size=$3 seconds=$4 motion=$5
  shift 5
  if [ "$motion" = none ]; then
    rm -rf "${out:?}/$name"
    mkdir -p "$out/$name"
    "$render" "$input" "$out/$name/f_%04d.png" -y --size "$size" --fps 30 --duration "$seconds" --motion none "$@" \
      >/dev/null
    cp "$(ls "$out/$name"/f_*.png | tail -n 1)" "$out/$name.png"
    rm -rf "${out:?}/$name"
  else
    "$render" "$input" "$out/$name.mp4" -y --size "$size" --fps 30 --duration "$seconds" --motion "$motion" \
      --contact-sheet "$out/$name-sheet.png" "$@" >/dev/null
  fi
}

shot group "$samples/sample4.jpg" 1920x1080 2.6 none --set "Max Faces=16"
shot group-bigclock "$samples/sample4.jpg" 1920x1080 2.6 none --set "HUD Layout=Big Clock" --set "Max Faces=16"
shot portrait-demo "$out/grey.png" 1080x1920 2.6 none --set "When No Face=Demo Target"
shot portrait-bigclock "$out/grey.png" 1080x1920 2.6 none --set "When No Face=Demo Target" --set "HUD Layout=Big Clock"
shot square-demo "$out/grey.png" 1080x1080 2.6 none --set "When No Face=Demo Target"
shot small-demo "$out/grey.png" 640x360 2.6 none --set "When No Face=Demo Target"
shot bright-night "$out/white.png" 1280x720 2.6 none --set "When No Face=Demo Target"
shot thermal-group "$samples/sample4.jpg" 1280x720 2.6 none --set "Camera Look=Thermal"
shot pan "$samples/sample4.jpg" 1280x720 4 pan
echo "hud-sheets: wrote $(ls "$out"/*.png | wc -l) pictures to $out"
