#!/bin/sh
# Runs every fuzz target of a FUZZ=ON build for SECONDS seconds each:
#   tests/fuzz/run.sh BUILD SECONDS [target...]
# Each target starts from its seed corpus (tests/fuzz/corpus/<name>) and
# grows a working corpus in BUILD/fuzz-corpus/<name>. A crash, a hang
# (10 s on one input), memory past 2 GB or a sanitizer report stops the
# run with status 1 and leaves the input in BUILD/fuzz-findings/<name>/.
#
# A target is run in rounds of at most a minute: the readers' failures
# abandon what they had allocated (see harness/fuzzharness.cpp), and a new
# process gives that memory back.
set -e
build=$1
seconds=${2:-60}
shift 2 || shift $#
here=$(cd "$(dirname "$0")" && pwd)
targets=${*:-"table tb3 bspload mapcook opk rle menuc tn1 image"}
round=60

# Allocation failures go back to the caller (the readers report them in
# their own form) instead of ending the process.
export ASAN_OPTIONS="allocator_may_return_null=1:detect_leaks=0:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"

for name in $targets; do
  program="$build/fuzz/${name}_fuzz"
  corpus="$build/fuzz-corpus/$name"
  findings="$build/fuzz-findings/$name"
  mkdir -p "$corpus" "$findings"
  left=$seconds
  while [ "$left" -gt 0 ]; do
    now=$(( left < round ? left : round ))
    if ! "$program" -max_total_time="$now" -timeout=10 -rss_limit_mb=2048 \
        -detect_leaks=0 -close_fd_mask=1 -print_final_stats=1 \
        -artifact_prefix="$findings/" "$corpus" "$here/corpus/$name" \
        > "$build/fuzz-$name.log" 2>&1; then
      echo "fuzz $name: FOUND A FAULT (log: $build/fuzz-$name.log)" >&2
      grep -E 'ERROR|SUMMARY|Test unit written' "$build/fuzz-$name.log" >&2 || true
      exit 1
    fi
    left=$(( left - now ))
  done
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/fuzz-$name.log")
  echo "fuzz $name: ${seconds} s, no fault (last round: $runs inputs)"
done
