#!/usr/bin/env bash
# The main job: builds the plugin, lists it as a host would and renders one
# frame through it into out/frame.png.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/build.sh
mkdir -p out
./build/apps/spyglass-probe build/spyglass.so --render out/frame.png --size 1280x720
echo "output: $(pwd)/out/frame.png"
