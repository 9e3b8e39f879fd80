#!/usr/bin/env bash
# Builds the fuzzers with clang (libFuzzer, address and undefined-behaviour
# sanitizers) into build-fuzz/ and runs each for SECONDS (default 180) on every
# core, on a copy of its corpus: plugmain_fuzz (call sequences into plugMain,
# tests/fuzz/corpus) and media_fuzz (mutated pictures, videos and sequences
# through the render tool's readers, tests/fuzz/media_corpus). A finding fails
# the script; its input is left as build-fuzz/crash-* (replay:
# build-fuzz/tests/fuzz/NAME_fuzz FILE).
# Usage: scripts/fuzz.sh [--only plugmain|media] [SECONDS]
#        scripts/fuzz.sh --merge DIR   (adds what DIR's inputs reach beyond the
#                                       plugMain corpus to tests/fuzz/corpus)
set -euo pipefail
cd "$(dirname "$0")/.."
merge=""
only=""
while [ $# -gt 0 ]; do
  case "$1" in
    --merge) merge=${2:?usage: scripts/fuzz.sh --merge DIR}; shift 2 ;;
    --only) only=${2:?usage: scripts/fuzz.sh --only plugmain|media}; shift 2 ;;
    *) break ;;
  esac
done
seconds=${1:-180}

bash scripts/install-deps.sh
bash scripts/apt-install.sh clang libclang-rt-14-dev

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSPYGLASS_FUZZ=ON \
  -DSPYGLASS_SANITIZE=address,undefined -DSPYGLASS_TESTS=OFF >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target plugmain_fuzz media_fuzz

export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:intercept_tls_get_addr=0  # see scripts/test.sh
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan_mesa.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# One process per core; llvmpipe draws on one thread in each of them.
workers=$(nproc)
export LP_NUM_THREADS=1
# Memory per worker: a share of the machine's, at most 6 GiB.
total_mb=$(awk '/MemTotal/ {print int($2 / 1024)}' /proc/meminfo)
rss_mb=$(( total_mb * 3 / 4 / workers ))
[ "$rss_mb" -gt 6144 ] && rss_mb=6144
[ "$rss_mb" -lt 1536 ] && rss_mb=1536

if [ -n "$merge" ]; then
  build-fuzz/tests/fuzz/plugmain_fuzz -merge=1 -timeout=60 -rss_limit_mb="$rss_mb" -max_len=4096 \
    tests/fuzz/corpus "$merge" >build-fuzz/merge.log 2>&1 || { tail -n 40 build-fuzz/merge.log >&2; exit 1; }
  grep -E 'MERGE-OUTER: [0-9]+ new files' build-fuzz/merge.log || true
  exit 0
fi

# run NAME CORPUS MAX_LEN: the fuzzer on a copy of CORPUS, every worker for SECONDS.
run() {
  local name=$1 corpus=$2 max_len=$3 dir=build-fuzz/run-$1 root=$PWD
  rm -rf "$dir" && mkdir -p "$dir"
  cp -r "$corpus" "$dir/corpus"
  echo "fuzz: $name on $workers workers for $seconds s"
  # -jobs: each worker's log is fuzz-N.log in its folder.
  if ! (cd "$dir" && ../tests/fuzz/"$name"_fuzz corpus -jobs="$workers" -workers="$workers" \
      -max_total_time="$seconds" -timeout=60 -rss_limit_mb="$rss_mb" -max_len="$max_len" -len_control=0 \
      -print_final_stats=1 -artifact_prefix="$root/build-fuzz/" >fuzz.log 2>&1); then
    for log in "$dir"/fuzz-*.log; do
      if grep -qE 'ERROR: |SUMMARY: |deadly signal|Timeout|out-of-memory' "$log"; then tail -n 80 "$log" >&2; fi
    done
    echo "fuzz: $name found something (build-fuzz/crash-* and $dir/fuzz-*.log)" >&2
    return 1
  fi
  grep -hE '^stat::(number_of_executed_units|peak_rss_mb|new_units_added)' "$dir"/fuzz-*.log |
    awk '{sum[$1] += $2; if ($1 == "stat::peak_rss_mb:" && $2 > peak) peak = $2}
         END {printf "fuzz: %d runs, %d new inputs, peak %d MB a worker\n",
              sum["stat::number_of_executed_units:"], sum["stat::new_units_added:"], peak}'
}

status=0
[ "$only" != media ] && { run plugmain tests/fuzz/corpus 4096 || status=1; }
[ "$only" != plugmain ] && { run media tests/fuzz/media_corpus 65536 || status=1; }
exit "$status"
