#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and UndefinedBehavior-
# Sanitizer on) and runs each for a bounded time, starting from the seed corpus in
# fuzz/corpus. Not part of the normal test run.
#
# Usage: scripts/fuzz.sh [seconds-per-target] [build-dir] [target...]
#   seconds-per-target  default 60
#   build-dir           default build-fuzz (beside the sources)
#   target              oeq_fuzz_state, oeq_fuzz_text, oeq_fuzz_units, oeq_fuzz_prefs
#                       (default: all)
# A finding stops that target and leaves the input that caused it in
# <build-dir>/fuzz-findings/; the script then exits non-zero. The corpus grown by a
# run is kept in <build-dir>/fuzz-corpus/ and reused by the next run.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
secs=${1:-60}
build=${2:-"$here/build-fuzz"}
shift $(( $# > 2 ? 2 : $# ))
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(oeq_fuzz_state oeq_fuzz_text oeq_fuzz_units oeq_fuzz_prefs)

bash "$here/scripts/install-deps.sh" test
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DOEQ_FUZZ=ON -DOEQ_BUILD_TESTS=OFF -DOEQ_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j2 --target "${targets[@]}"

corpus_of() { case "$1" in
  oeq_fuzz_state) echo state ;; oeq_fuzz_text) echo text ;; oeq_fuzz_units) echo units ;; oeq_fuzz_prefs) echo prefs ;;
  *) echo "unknown target $1" >&2; exit 2 ;; esac; }
dict_of() { case "$1" in
  oeq_fuzz_state) echo "$here/fuzz/state.dict" ;; oeq_fuzz_prefs) echo "$here/fuzz/prefs.dict" ;;
  *) echo "$here/fuzz/text.dict" ;; esac; }

status=0
for t in "${targets[@]}"; do
  c=$(corpus_of "$t")
  work="$build/fuzz-corpus/$c"
  findings="$build/fuzz-findings/$t"
  mkdir -p "$work" "$findings"
  if [ "$c" = state ] && [ ! -e "$work/seed-65537" ]; then
    # The loader's size limit: a stream of exactly 64 KiB is parsed, one byte more is
    # refused. libFuzzer grows inputs slowly, so start it on both sides of the line.
    { printf '15=-6\n'; head -c 65530 /dev/zero | tr '\0' ' '; } > "$work/seed-65536"
    { cat "$work/seed-65536"; printf '\n'; } > "$work/seed-65537"
  fi
  echo "== $t: ${secs} s, corpus $work (seeds fuzz/corpus/$c)"
  # -timeout: one input running over 10 s counts as a hang; -rss_limit_mb: a leak
  # or runaway allocation counts as a finding too.
  if ! "$build/fuzz/$t" "$work" "$here/fuzz/corpus/$c" \
      -dict="$(dict_of "$t")" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 \
      -max_len=70000 -print_final_stats=1 -artifact_prefix="$findings/" \
      2> "$build/fuzz-$t.log"; then
    echo "!! $t found a problem; see $build/fuzz-$t.log and $findings/" >&2
    tail -n 30 "$build/fuzz-$t.log" >&2
    status=1
  else
    grep -E '^stat::(number_of_executed_units|new_units_added|peak_rss_mb)' \
      "$build/fuzz-$t.log" | sed 's/^/   /'
    grep -E 'cov: [0-9]+' "$build/fuzz-$t.log" | tail -n 1 | sed 's/^/   /'
  fi
done
exit $status
