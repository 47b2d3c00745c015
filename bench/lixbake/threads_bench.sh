#!/bin/bash
# lixbake on the large generated level, on one thread and on every processor
# in the same run: wall time, speedup, lixels lit per second and peak memory
# of each, and whether both runs wrote the same bytes.
#
# Usage: bench/lixbake/threads_bench.sh [build directory] [threads] [runs]
# The build directory (default: build beside bench/) must hold levelgen,
# bspbuild and lixbake in bin/; threads defaults to every online processor.
# The one-thread run is made runs times (default 9) and the run on threads
# three times as often, in turns; the figures of each are those of its
# fastest run (a busy machine only ever slows a run down, and the short run
# on every processor the most, so it is repeated more) and its largest peak
# memory.
# Then the lighting beyond direct light on every processor: with ambient
# occlusion (-a64) and with one pass of bounced light (-b1), the fastest of
# runs runs each, as a multiple of the direct-only bake's time (targets: at
# most 2 and 3 times).
# Exit status 0 when every run succeeds and all outputs are identical.
set -u

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
if ! build=$(cd "$build" 2> /dev/null && pwd); then
    echo "threads_bench: no build directory ${1:-$root/build}" >&2
    exit 2
fi
online=$(getconf _NPROCESSORS_ONLN)
threads=${2:-$online}
runs=${3:-9}
bin=$build/bin

for tool in levelgen bspbuild lixbake; do
    if [ ! -x "$bin/$tool" ]; then
        echo "threads_bench: $bin/$tool is not built" >&2
        exit 2
    fi
done
if [ ! -x /usr/bin/time ]; then
    echo "threads_bench: /usr/bin/time is needed for the peak memory" >&2
    exit 2
fi

work=$(mktemp -d /tmp/threads_bench_XXXXXX)
trap 'rm -rf "$work"' EXIT

cd "$work" || exit 2
if ! "$bin/levelgen" -p bench big.tn1 > levelgen.out ||
   ! "$bin/bspbuild" big.tn1 big.tn2 > bspbuild.out; then
    echo "threads_bench: cannot generate the level" >&2
    exit 2
fi

# Runs lixbake with -j$1 in its own directory; appends wall seconds and peak
# kilobytes to j$1/times and keeps the first run's output and exit status.
bake() {
    local dir=$work/j$1
    mkdir -p "$dir/run"
    (cd "$dir/run" && /usr/bin/time -f "%e %M" -o time "$bin/lixbake" "-j$1" ../../big.tn2 \
        lit.tn3 > stdout 2> stderr)
    local status=$?
    cat "$dir/run/time" >> "$dir/times"
    if [ ! -e "$dir/status" ]; then
        echo $status > "$dir/status"
        mv "$dir/run/stdout" "$dir/run/lit.tn3" "$dir/run/lit.tb3" "$dir/" 2> /dev/null
    elif [ $status != 0 ]; then
        echo $status > "$dir/status"
    elif ! cmp -s "$dir/run/lit.tn3" "$dir/lit.tn3" || ! cmp -s "$dir/run/lit.tb3" "$dir/lit.tb3"; then
        echo "changed" > "$dir/changed"
    fi
}

# Runs on threads threads made for each one-thread run.
repeats=3
for run in $(seq "$runs"); do
    bake 1
    for repeat in $(seq "$repeats"); do
        bake "$threads"
    done
done

# Runs lixbake with -j$threads and the options after the name $1 in its own
# directory; appends wall seconds and peak kilobytes to j$1/times and keeps
# the first run's output and the worst exit status.
bake_with() {
    local dir=$work/j$1
    shift
    mkdir -p "$dir/run"
    (cd "$dir/run" && /usr/bin/time -f "%e %M" -o time "$bin/lixbake" "-j$threads" "$@" \
        ../../big.tn2 lit.tn3 > stdout 2> stderr)
    local status=$?
    cat "$dir/run/time" >> "$dir/times"
    if [ ! -e "$dir/status" ] || [ $status != 0 ]; then
        echo $status > "$dir/status"
        mv "$dir/run/stdout" "$dir/" 2> /dev/null
    fi
}
for run in $(seq "$runs"); do
    bake_with occlusion -a64
    bake_with bounce -b1
done

# The fastest wall time and the largest peak of a thread count's runs.
best() {
    sort -n "$work/j$1/times" | head -1 | cut -d' ' -f1
}
peak() {
    cut -d' ' -f2 "$work/j$1/times" | sort -n | tail -1
}

# Lixels kept in the reduced maps, from the "%dKB final ... size." line.
kb=$(sed -n 's/^\([0-9]*\)KB final.*/\1/p' "$work/j1/stdout")
lixels=$((kb * 1024))
faces=$(sed -n 's/^\([0-9]*\)\/[0-9]* faces lit\..*/\1/p' "$work/j1/stdout")

echo "level        bench preset: $faces faces lit, about $lixels lixels kept"
echo "processors   $online online; fastest of $runs runs with -j1, of $((runs * repeats)) with -j$threads"
for j in 1 "$threads"; do
    awk -v j="$j" -v wall="$(best "$j")" -v peak="$(peak "$j")" -v lixels="$lixels" \
        -v status="$(cat "$work/j$j/status")" 'BEGIN {
        printf "-j%-4d       %7.2f s  %12.0f lixels/s  peak %8d KB  (exit %d)\n",
               j, wall, (wall > 0 ? lixels / wall : 0), peak, status
    }'
done
awk -v w1="$(best 1)" -v wn="$(best "$threads")" -v p1="$(peak 1)" -v pn="$(peak "$threads")" \
    -v n="$threads" 'BEGIN {
    printf "speedup      %.2f  (target at least %.2f)\n", (wn > 0 ? w1 / wn : 0), 0.75 * n
    printf "peak memory  %.2f x  (target at most 1.50)\n", (p1 > 0 ? pn / p1 : 0)
}'

for form in occlusion:-a64:2.00 bounce:-b1:3.00; do
    name=${form%%:*}
    rest=${form#*:}
    option=${rest%%:*}
    target=${rest#*:}
    awk -v option="$option" -v n="$threads" -v wall="$(best "$name")" -v direct="$(best "$threads")" \
        -v peak="$(peak "$name")" -v target="$target" -v status="$(cat "$work/j$name/status")" 'BEGIN {
        printf "%-5s -j%-4d  %7.2f s  %.2f x the direct bake (target at most %s)  peak %8d KB  (exit %d)\n",
               option, n, wall, (direct > 0 ? wall / direct : 0), target, peak, status
    }'
done
grep -h -e 'rays cast' "$work/jocclusion/stdout" "$work/jbounce/stdout" | sed 's/^/             /'

same=1
for file in lit.tn3 lit.tb3; do
    cmp -s "$work/j1/$file" "$work/j$threads/$file" || same=0
done
[ -e "$work/j1/changed" ] || [ -e "$work/j$threads/changed" ] && same=0
grep -v -e '^Using ' -e ' seconds\.$' "$work/j1/stdout" > "$work/lines1"
grep -v -e '^Using ' -e ' seconds\.$' "$work/j$threads/stdout" > "$work/linesN"
cmp -s "$work/lines1" "$work/linesN" || same=0
if [ "$same" = 1 ]; then
    echo "outputs      identical (TN3, TB3 and printed lines)"
else
    echo "outputs      DIFFERENT"
fi

[ "$same" = 1 ] && [ "$(cat "$work/j1/status")" = 0 ] &&
    [ "$(cat "$work/j$threads/status")" = 0 ] && [ "$(cat "$work/jocclusion/status")" = 0 ] &&
    [ "$(cat "$work/jbounce/status")" = 0 ]
