#!/usr/bin/env bash
# Builds everything and runs every test on real GL (Mesa llvmpipe, no display).
# Usage: scripts/test.sh [--sanitize|--tsan|--valgrind]
#   --sanitize: all tests with address + undefined-behaviour sanitizers
#   --tsan:     the tracker's threaded tests with the thread sanitizer
#   --valgrind: the renders of the media matrix under valgrind (FFmpeg is not
#               built with the sanitizers: only valgrind sees what it does
#               with our buffers)
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = --valgrind ]; then
  bash scripts/apt-install.sh valgrind
  bash scripts/build.sh render_media_matrix_test
else
  bash scripts/build.sh ${1:+"$1"}
fi
build_dir=build
filter=()
jobs=$(nproc)
case "${1:-}" in
  --sanitize)
    build_dir=build-sanitize
    # intercept_tls_get_addr=0: LeakSanitizer's tracking of dynamic TLS reads a
    # stale block of Mesa's libLLVM on this glibc and crashes at exit; leak
    # checking stays on without it.
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0
    export LSAN_OPTIONS="suppressions=$PWD/tests/lsan_mesa.supp:print_suppressions=0"
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ;;
  --tsan)
    build_dir=build-tsan
    export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
    # llvmpipe's own render threads synchronise in ways the sanitizer cannot
    # see (uninstrumented Mesa); with them off only our threads are checked.
    export LP_NUM_THREADS=0
    filter=(-R 'TrackerGL|PluginTracking|DetectorAdapter')
    jobs=1 ;;  # the threaded tests pace themselves like a 60 Hz host: no competing tests
  --valgrind)
    export SPYGLASS_VALGRIND=1
    filter=(-R 'MediaMatrix') ;;
esac
# The summary lists skipped tests by name; each one's reason (GTEST_SKIP's
# message) is read back from a verbose run of it alone.
set +e
ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" "${filter[@]}" | tee "$build_dir/ctest.log"
status=${PIPESTATUS[0]}
set -e
skipped=$(sed -nE 's/^[[:space:]]*[0-9]+ - ([^ ]+) \(Skipped\)$/\1/p' "$build_dir/ctest.log")
if [ -n "$skipped" ]; then
  echo "Skipped tests, and why:"
  for t in $skipped; do
    why=$(ctest --test-dir "$build_dir" -R "^$t\$" -V 2>/dev/null | grep -A1 ': Skipped$' | tail -1 | sed -E 's/^[0-9]+: //')
    echo "  $t: ${why:-(no reason given)}"
  done
fi
exit "$status"
