#!/usr/bin/env bash
# Configures and builds into build/ (build-sanitize/ with --sanitize for
# address + undefined behaviour, build-tsan/ with --tsan for threads): every
# target, or only the TARGETs named.
# Usage: scripts/build.sh [--sanitize|--tsan] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=build
extra=()
case "${1:-}" in
  --sanitize)
    build_dir=build-sanitize
    extra=(-DSPYGLASS_SANITIZE=address,undefined -DCMAKE_BUILD_TYPE=Debug)
    shift ;;
  --tsan)
    build_dir=build-tsan
    extra=(-DSPYGLASS_SANITIZE=thread -DCMAKE_BUILD_TYPE=RelWithDebInfo)
    shift ;;
  -*) echo "usage: scripts/build.sh [--sanitize|--tsan] [TARGET...]" >&2; exit 2 ;;
esac
targets=()
for t in "$@"; do targets+=(--target "$t"); done

bash scripts/install-deps.sh
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${extra[@]}" >/dev/null
cmake --build "$build_dir" -j "$(nproc)" "${targets[@]}"
