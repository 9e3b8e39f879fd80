#!/usr/bin/env bash
# A macOS compiler driver for CMake, called through one of the links beside
# it: <arch>-cc or <arch>-c++ (arch: arm64 or x86_64). Compiles with Zig's
# clang for macOS 11.0 (its own macOS headers) and links with Debian's
# ld64.lld, which can make the bundle type that Zig's linker cannot: libc++,
# libc++abi and compiler-rt (built by Zig for the target, once, in its cache)
# are linked in, libSystem is the only library imported, and every output is
# ad-hoc signed (Apple Silicon refuses unsigned code).
#
# Zig comes from scripts/install-zig.sh (SPYGLASS_ZIG names another one);
# Zig's cache is .cache/zig-cache/ unless ZIG_GLOBAL_CACHE_DIR says otherwise.
set -euo pipefail
self=$(basename "$0")
arch=${self%-*}
lang=${self##*-}
repo=$(cd "$(dirname "$(readlink -f "$0")")/../.." && pwd)
zig=${SPYGLASS_ZIG:-$repo/.cache/zig-0.11.0/zig}
export ZIG_GLOBAL_CACHE_DIR=${ZIG_GLOBAL_CACHE_DIR:-$repo/.cache/zig-cache}
export ZIG_LOCAL_CACHE_DIR=${ZIG_LOCAL_CACHE_DIR:-$ZIG_GLOBAL_CACHE_DIR}
case "$arch" in
  arm64) target=aarch64-macos.11.0 ;;
  x86_64) target=x86_64-macos.11.0 ;;
  *) echo "$self: unknown architecture '$arch'" >&2; exit 2 ;;
esac
[ -x "$zig" ] || { echo "$self: no zig at $zig (scripts/install-zig.sh installs it)" >&2; exit 2; }

# A call that makes no file to link (compile only, preprocess, version) goes to clang.
linking=1
[ $# -eq 0 ] && linking=0
for a in "$@"; do
  case "$a" in -c|-E|-S|-M|-MM|--version|-dumpversion|-dumpmachine|-print-*) linking=0 ;; esac
done
if [ "$linking" = 0 ]; then
  args=()
  for a in "$@"; do
    case "$a" in -Wl,*) ;; *) args+=("$a") ;; esac  # linker words on a compile line (CMake's probes)
  done
  exec "$zig" "$lang" -target "$target" "${args[@]}"
fi

# The runtime archives for this target, built by Zig on its first C++ link and
# found in its link line; the list is kept beside Zig's cache.
runtime_list=$ZIG_GLOBAL_CACHE_DIR/spyglass-runtime-$target.txt
runtime_ok() {
  [ -s "$runtime_list" ] || return 1
  local f
  while read -r f; do [ -f "$f" ] || return 1; done <"$runtime_list"
}
if ! runtime_ok; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  echo 'int main() { return 0; }' >"$work/runtime.cpp"
  ZIG_VERBOSE_LINK=1 "$zig" c++ -O2 -target "$target" "$work/runtime.cpp" -o "$work/runtime" 2>"$work/log" || {
    cat "$work/log" >&2; exit 1; }
  grep -o '/[^ ]*/lib\(c++\|c++abi\|compiler_rt\)\.a' "$work/log" | sort -u >"$work/list"
  [ "$(wc -l <"$work/list")" = 3 ] || { echo "$self: Zig's link line names no runtime archives" >&2; cat "$work/log" >&2; exit 1; }
  mv "$work/list" "$runtime_list"
fi

# The compiler-style link line, turned into ld64's.
kind=-execute
out=
inputs=()
options=()
while [ $# -gt 0 ]; do
  a=$1
  shift
  case "$a" in
    -o) out=$1; shift ;;
    -bundle) kind=-bundle ;;
    -shared|-dynamiclib) echo "$self: dynamic libraries are not made here (a plugin is a bundle)" >&2; exit 2 ;;
    -Wl,*) IFS=, read -r -a words <<<"${a#-Wl,}"; options+=("${words[@]}") ;;
    -Xlinker) options+=("$1"); shift ;;
    -L*) options+=("$a") ;;
    -lpthread|-ldl|-lm|-lc|-lSystem) ;;  # all in libSystem
    -l*) echo "$self: $a: only libSystem is linked" >&2; exit 2 ;;
    -arch|-isysroot|-target|-install_name|-compatibility_version|-current_version) shift ;;
    -*) ;;  # compile flags repeated on the link line
    *) inputs+=("$a") ;;
  esac
done
[ -n "$out" ] || { echo "$self: no output (-o) on the link line" >&2; exit 2; }
mapfile -t runtime <"$runtime_list"
exec ld64.lld-14 -arch "$arch" -platform_version macos 11.0 11.0 "$kind" -o "$out" \
  "${inputs[@]}" "${options[@]}" "${runtime[@]}" \
  "$(dirname "$zig")/lib/libc/darwin/libSystem.11.tbd" -adhoc_codesign
