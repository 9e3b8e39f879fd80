#!/usr/bin/env bash
# Builds the plugMain fuzzer with clang (libFuzzer, address and undefined-
# behaviour sanitizers) into build-fuzz/ and runs it for SECONDS (default 180)
# on a copy of the corpus in tests/fuzz/corpus. A finding stops the run and
# fails the script; the input that caused it is left as build-fuzz/crash-*
# (replay: build-fuzz/tests/fuzz/plugmain_fuzz FILE).
# Usage: scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-180}

bash scripts/install-deps.sh
bash scripts/apt-install.sh clang libclang-rt-14-dev

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSPYGLASS_FUZZ=ON \
  -DSPYGLASS_SANITIZE=address,undefined -DSPYGLASS_TESTS=OFF >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target plugmain_fuzz

rm -rf build-fuzz/corpus
cp -r tests/fuzz/corpus build-fuzz/corpus
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:intercept_tls_get_addr=0  # see scripts/test.sh
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan_mesa.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
if ! build-fuzz/tests/fuzz/plugmain_fuzz build-fuzz/corpus -max_total_time="$seconds" -timeout=60 \
    -rss_limit_mb=6144 -max_len=4096 -len_control=0 -print_final_stats=1 -artifact_prefix=build-fuzz/ >build-fuzz/fuzz.log 2>&1; then
  tail -n 80 build-fuzz/fuzz.log >&2
  echo "fuzz: a finding (build-fuzz/crash-* and build-fuzz/fuzz.log)" >&2
  exit 1
fi
grep -E '^(stat::|Done )' build-fuzz/fuzz.log
