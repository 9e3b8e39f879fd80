#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Idempotent: when
# everything is present it touches nothing and needs no network.
set -euo pipefail

packages=(
  cmake g++ make binutils pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libegl-dev libgl-dev libegl1 libgl1 libopengl0 libegl-mesa0 libgl1-mesa-dri
  libstb-dev
  libxnnpack-dev libpthreadpool-dev  # bench/detector_bench's yardstick only; the plugin never links it
  libfreetype-dev libharfbuzz-dev python3
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev libswresample-dev
  ffmpeg libjpeg-turbo-progs  # the media tests make their clips and pictures with these tools
  libcli11-dev  # the command-line tools' argument parser (header-only)
  glslang-tools  # Khronos' reference GLSL compiler: every shader source checked with it
  locales  # the sources of a comma-decimal locale, which the track export is tested under
  nodejs npm
)

wanted=()
for p in "${packages[@]}"; do
  # A machine with its own Node.js and npm (not from Debian) needs neither package.
  if [ "$p" = nodejs ] || [ "$p" = npm ]; then command -v npm >/dev/null && continue; fi
  wanted+=("$p")
done
bash "$(dirname "$0")/apt-install.sh" "${wanted[@]}"
