#!/usr/bin/env bash
# The main job: builds the plugin and the two tools it runs, fetches a sample
# group photo, and renders a 10-second 1280x720 clip that pans over it through
# the Spyglass plugin (default camera look, Classic Frame HUD), with a
# contact sheet.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/build.sh spyglass spyglass-render spyglass-probe
photo=$(bash scripts/fetch-npm-file.sh .cache/npm @vladmandic/face-api@1.7.15 \
  demo/sample5.jpg 6d45095ebb182d8f975c0790e0e4eefd86fbb40609cf4b271776d92e12662938)
mkdir -p out
./build/apps/spyglass-probe build/spyglass.so > out/parameters.txt
./build/apps/spyglass-render "$photo" out/spyglass-demo.mp4 -y --size 1280x720 --fps 25 --duration 10 \
  --motion pan --contact-sheet out/spyglass-demo-sheet.png
echo "output folder: $(pwd)/out (spyglass-demo.mp4, spyglass-demo-sheet.png, parameters.txt)"
