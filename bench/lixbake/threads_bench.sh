#!/bin/bash
# lixbake on the generated levels (the bench preset, a grid of similar
# rooms, and the maze preset, shaped like a real level), on one thread and
# on every processor in the same run: wall and system time, speedup, lixels
# lit per second and peak memory of each, and whether both runs wrote the
# same bytes and lines; then, while busy loops of this script's own keep a
# quarter of the processors busy, the times on half and on all of them.
# Then, on the bench level, the lighting beyond direct light on every
# processor: with ambient occlusion (-a64) and with one pass of bounced
# light (-b1), the fastest of runs runs each, as a multiple of the
# direct-only bake's time (targets: at most 2 and 3 times).
#
# Usage: bench/lixbake/threads_bench.sh [build directory] [threads] [runs]
# The build directory (default: build beside bench/) must hold levelgen,
# bspbuild and lixbake in bin/; threads defaults to every online processor.
# The one-thread run is made runs times (default 5) and the run on threads
# three times as often, in turns; the figures of each are those of its
# fastest run (a busy machine only ever slows a run down, and the short run
# on every processor the most, so it is repeated more) and its largest peak
# memory.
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
runs=${3:-5}
bin=$build/bin
repeats=3
half=$(((threads + 1) / 2))
quarter=$(((online + 3) / 4))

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
loads=()
stop_load() {
    for pid in "${loads[@]}"; do
        kill "$pid" 2> /dev/null
        wait "$pid" 2> /dev/null
    done
    loads=()
}
trap 'stop_load; rm -rf "$work"' EXIT

# Removes the previous run's output from run directory $1 before the next
# run is timed. Each run then writes its files anew, as a bake does after
# the last one has long reached the disk; replacing files written a moment
# before would time the file system finishing their write-back (15 to 60
# ms here, whichever run it falls on), not lixbake.
fresh_output() {
    rm -f "$1/lit.tn3" "$1/lit.tb3"
}

# Runs lixbake with the arguments after run directory $1 there, its output
# in stdout and stderr, and writes to $1/time its wall seconds (to the
# microsecond, from the shell's clock: /usr/bin/time gives only hundredths,
# cut down, which on a run of a fifth of a second moves the speedup by 5 %),
# system seconds and peak kilobytes; returns lixbake's exit status.
timed_lixbake() {
    local dir=$1 started ended status
    shift
    started=$EPOCHREALTIME
    (cd "$dir" && /usr/bin/time -f "%S %M" -o time.run "$bin/lixbake" "$@" > stdout 2> stderr)
    status=$?
    ended=$EPOCHREALTIME
    awk -v a="$started" -v b="$ended" -v rest="$(cat "$dir/time.run")" \
        'BEGIN { printf "%.6f %s\n", b - a, rest }' > "$dir/time"
    return $status
}

# Runs lixbake with -j$2 on level $1 in a directory of its own (tag $3,
# default j$2); appends wall seconds, system seconds and peak kilobytes to
# its times and keeps the first run's output and exit status.
bake() {
    local level=$1 j=$2 dir=$work/$1/${3:-j$2}
    mkdir -p "$dir/run"
    fresh_output "$dir/run"
    timed_lixbake "$dir/run" "-j$j" "$work/$level.tn2" lit.tn3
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

# The fastest wall time, the least system time and the largest peak of a
# run directory's runs.
best() { sort -n "$1/times" | head -1 | cut -d' ' -f1; }
least_system() { cut -d' ' -f2 "$1/times" | sort -n | head -1; }
peak() { cut -d' ' -f3 "$1/times" | sort -n | tail -1; }

# 1 when the runs in directories $1 and $2 wrote the same bytes and the same
# lines but for the threads and seconds lines.
identical() {
    local same=1 file
    for file in lit.tn3 lit.tb3; do
        cmp -s "$1/$file" "$2/$file" || same=0
    done
    [ -e "$1/changed" ] || [ -e "$2/changed" ] && same=0
    cmp -s <(grep -v -e '^Using ' -e ' seconds\.$' "$1/stdout") \
        <(grep -v -e '^Using ' -e ' seconds\.$' "$2/stdout") || same=0
    echo $same
}

# Keeps a quarter of the processors busy with loops of its own until
# stop_load.
start_load() {
    local k
    for k in $(seq "$quarter"); do
        (while :; do :; done) &
        loads+=($!)
    done
}

# Benchmarks one levelgen preset; returns 1 when a run failed or the outputs
# differ.
bench_preset() {
    local preset=$1 level=$1 dir=$work/$1
    mkdir -p "$dir"
    if ! (cd "$work" && "$bin/levelgen" -p "$preset" "$level.tn1" > "$level.levelgen" &&
        "$bin/bspbuild" "$level.tn1" "$level.tn2" > "$level.bspbuild"); then
        echo "threads_bench: cannot generate the $preset level" >&2
        return 1
    fi
    local run repeat
    for run in $(seq "$runs"); do
        bake "$level" 1
        for repeat in $(seq "$repeats"); do
            bake "$level" "$threads"
        done
    done
    start_load
    for run in $(seq "$runs"); do
        bake "$level" "$half" "loaded$half"
        bake "$level" "$threads" "loaded$threads"
    done
    stop_load

    local one=$dir/j1 all=$dir/j$threads
    # Lixels kept in the reduced maps, from the "%dKB final ... size." line.
    local kb faces lixels
    kb=$(sed -n 's/^\([0-9]*\)KB final.*/\1/p' "$one/stdout")
    lixels=$((kb * 1024))
    faces=$(sed -n 's/^\([0-9]*\)\/[0-9]* faces lit\..*/\1/p' "$one/stdout")
    echo "level        $preset preset: $faces faces lit, about $lixels lixels kept"
    local j d
    for j in 1 "$threads"; do
        d=$dir/j$j
        awk -v j="$j" -v wall="$(best "$d")" -v sys="$(least_system "$d")" -v peak="$(peak "$d")" \
            -v lixels="$lixels" -v status="$(cat "$d/status")" 'BEGIN {
            printf "-j%-4d       %7.3f s  system %5.2f s  %11.0f lixels/s  peak %8d KB  (exit %d)\n",
                   j, wall, sys, (wall > 0 ? lixels / wall : 0), peak, status
        }'
    done
    awk -v w1="$(best "$one")" -v wn="$(best "$all")" -v s1="$(least_system "$one")" \
        -v sn="$(least_system "$all")" -v p1="$(peak "$one")" -v pn="$(peak "$all")" \
        -v n="$threads" 'BEGIN {
        printf "speedup      %.2f  (target at least %.2f)\n", (wn > 0 ? w1 / wn : 0), 0.75 * n
        printf "system time  %.2f x  (target at most 1.50)\n", (s1 > 0 ? sn / s1 : (sn > 0 ? 99 : 1))
        printf "peak memory  %.2f x  (target at most 1.50)\n", (p1 > 0 ? pn / p1 : 0)
    }'
    local same
    same=$(identical "$one" "$all")
    for d in "$dir/loaded$half" "$dir/loaded$threads"; do
        [ "$(identical "$one" "$d")" = 1 ] || same=0
    done
    if [ "$same" = 1 ]; then
        echo "outputs      identical (TN3, TB3 and printed lines)"
    else
        echo "outputs      DIFFERENT"
    fi
    awk -v wh="$(best "$dir/loaded$half")" -v wn="$(best "$dir/loaded$threads")" -v h="$half" \
        -v n="$threads" -v q="$quarter" 'BEGIN {
        printf "loaded       %d busy loops: -j%d %.3f s, -j%d %.3f s  (all %s half)\n",
               q, h, wh, n, wn, (wn <= wh ? "no slower than" : "SLOWER than")
    }'
    local failed=0
    for d in "$one" "$all" "$dir/loaded$half" "$dir/loaded$threads"; do
        [ "$(cat "$d/status")" = 0 ] || failed=1
    done
    [ "$same" = 1 ] && [ "$failed" = 0 ]
}

# Runs lixbake on level $1 with -j$threads and the options after the tag
# $2 in its own directory; appends wall seconds, system seconds and peak
# kilobytes to its times and keeps the first run's output and the worst
# exit status.
bake_with() {
    local level=$1 dir=$work/$1/$2
    shift 2
    mkdir -p "$dir/run"
    fresh_output "$dir/run"
    timed_lixbake "$dir/run" "-j$threads" "$@" "$work/$level.tn2" lit.tn3
    local status=$?
    cat "$dir/run/time" >> "$dir/times"
    if [ ! -e "$dir/status" ] || [ $status != 0 ]; then
        echo $status > "$dir/status"
        mv "$dir/run/stdout" "$dir/" 2> /dev/null
    fi
}

# Occlusion and bounced light on level $1 (already benchmarked by
# bench_preset), against its direct bake on every processor.
bench_extras() {
    local level=$1 dir=$work/$1 run form name rest option target failed=0
    for run in $(seq "$runs"); do
        bake_with "$level" occlusion -a64
        bake_with "$level" bounce -b1
    done
    for form in occlusion:-a64:2.00 bounce:-b1:3.00; do
        name=${form%%:*}
        rest=${form#*:}
        option=${rest%%:*}
        target=${rest#*:}
        awk -v option="$option" -v n="$threads" -v wall="$(best "$dir/$name")" \
            -v direct="$(best "$dir/j$threads")" -v peak="$(peak "$dir/$name")" -v target="$target" \
            -v status="$(cat "$dir/$name/status")" 'BEGIN {
            printf "%-5s -j%-4d  %7.3f s  %.2f x the direct bake (target at most %s)  peak %8d KB  (exit %d)\n",
                   option, n, wall, (direct > 0 ? wall / direct : 0), target, peak, status
        }'
        [ "$(cat "$dir/$name/status")" = 0 ] || failed=1
    done
    grep -h -e 'rays cast' "$dir/occlusion/stdout" "$dir/bounce/stdout" | sed 's/^/             /'
    [ "$failed" = 0 ]
}

echo "processors   $online online; fastest of $runs runs with -j1, of $((runs * repeats)) with -j$threads"
echo "load         $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 minutes) at the start"
status=0
bench_preset bench || status=1
bench_extras bench || status=1
bench_preset maze || status=1
echo "load         $(cut -d' ' -f1-3 /proc/loadavg) at the end"
exit $status
