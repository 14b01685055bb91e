#!/usr/bin/env bash
# The JPEG 2000 wave file (19 fields of 241 x 151, one row of values with a
# bitmap each) read in file order, the wall time of BM_Grib2JpegWave
# (build/release/bench/bench_grib2: open, every field with values, close)
# under four loads:
#
#   one:   pinned to one processor ("taskset -c A"): the pool has no worker,
#          every field is decoded by the reader, the single-thread figure;
#   two:   pinned to two idle processors ("taskset -c A,B"): the reader
#          and its one worker;
#   busy2: pinned to two processors ("taskset -c A,B") with a busy process
#          (a shell loop) pinned on each of them: the reader and its worker
#          share the two processors with the loops;
#   all:   the whole machine (the processors the script may run on).
#
# Each load is run with the read-ahead on and off ("GRIBAHEAD=0"), ROUNDS
# rounds (default 5) taking the loads in turn, so that a change of the
# machine's own load spreads over all of them; each run is the median of 5
# repetitions of the benchmark, and the figure printed is the median of the
# rounds with their lowest and highest.  A and B are the last two processors
# the script may run on (the first often serves the machine's interrupts).
#
# Several builds are compared side by side in one run with "-b DIR" once
# for each build folder (a build of another commit, say): each round runs
# every build under every load in turn, and each build gets its own table.
#
# Usage: [ROUNDS=n] [BUILD=dir] bash bench/wave_load.sh [-b DIR]...
#        (without -b the build is BUILD, which defaults to build/release)
set -euo pipefail
builds=()
while getopts b: opt; do
    case $opt in
    b) builds+=("$(realpath -m "$OPTARG")") ;;
    *) echo "usage: bash bench/wave_load.sh [-b build folder]..." >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
cd "$(dirname "$0")/.."
(( ${#builds[@]} )) || builds=("${BUILD:-build/release}")
rounds=${ROUNDS:-5}
wave="$(cd .. && pwd)/shared/data/grib2/gdaswave.t00z.wcoast.0p16.f000.grib2"
for build in "${builds[@]}"; do
    [[ -x "$build/bench/bench_grib2" ]] || { echo "wave_load: $build/bench/bench_grib2 not built (make build-release)" >&2; exit 1; }
done
[[ -f "$wave" ]] || { echo "wave_load: $wave not found" >&2; exit 1; }
command -v taskset > /dev/null || { echo "wave_load: taskset not found (util-linux)" >&2; exit 1; }

# The processors this script may run on, one a line.
cpus=$(python3 -c 'import os; print("\n".join(map(str, sorted(os.sched_getaffinity(0)))))')
(( $(wc -l <<< "$cpus") >= 2 )) || { echo "wave_load: needs two processors" >&2; exit 1; }
a=$(tail -n 2 <<< "$cpus" | head -n 1)
b=$(tail -n 1 <<< "$cpus")

tmp=$(mktemp -d /tmp/zev_wave_load.XXXXXX)
busy=()
stop_busy() {
    for pid in "${busy[@]}"; do kill "$pid" 2> /dev/null || true; done
    for pid in "${busy[@]}"; do wait "$pid" 2> /dev/null || true; done
    busy=()
}
trap 'stop_busy; rm -rf "$tmp"' EXIT

# Median wall time in ms of one run of the benchmark of build $bench; the
# command before it (taskset) as arguments.
run() {
    "$@" "$bench" --benchmark_filter='^BM_Grib2JpegWave/' --benchmark_repetitions=5 \
        --benchmark_report_aggregates_only=true --benchmark_format=csv 2> /dev/null |
        awk -F, '$1 ~ /_median"?$/ { printf "%.1f\n", $3 }'
}

# The machine's load before the first round (the busy loops of the rounds
# would count in it afterwards).
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
loads=(one two busy2 all)
for ((r = 1; r <= rounds; ++r)); do
    for load in "${loads[@]}"; do
        for k in "${!builds[@]}"; do
            bench="${builds[k]}/bench/bench_grib2"
            for ahead in on off; do
                if [[ $ahead == off ]]; then export GRIBAHEAD=0; else unset GRIBAHEAD; fi
                case $load in
                one) t=$(run taskset -c "$a") ;;
                two) t=$(run taskset -c "$a,$b") ;;
                busy2)
                    taskset -c "$a" bash -c 'while :; do :; done' & busy+=($!)
                    taskset -c "$b" bash -c 'while :; do :; done' & busy+=($!)
                    t=$(run taskset -c "$a,$b")
                    stop_busy ;;
                all) t=$(run env) ;;
                esac
                echo "$t" >> "$tmp/$load.$ahead.$k"
            done
        done
    done
done
unset GRIBAHEAD

# Median, lowest and highest of a file of figures.
summary() { sort -g "$1" | awk '{ v[NR] = $1 } END { printf "%8.1f  (%.1f - %.1f)", v[int((NR + 1) / 2)], v[1], v[NR] }'; }
echo "Wave file read in order, ms of wall time: median of $rounds rounds (lowest - highest)"
echo "processors $a,$b of $(wc -l <<< "$cpus"); load average before: $load_before"
for k in "${!builds[@]}"; do
    (( ${#builds[@]} > 1 )) && echo "${builds[k]}:"
    printf '%-44s %-28s %s\n' "" "read-ahead on" "off (GRIBAHEAD=0)"
    printf '%-44s %-28s %s\n' "one processor (taskset -c $a)" "$(summary "$tmp/one.on.$k")" "$(summary "$tmp/one.off.$k")"
    printf '%-44s %-28s %s\n' "two processors (taskset -c $a,$b)" "$(summary "$tmp/two.on.$k")" "$(summary "$tmp/two.off.$k")"
    printf '%-44s %-28s %s\n' "two processors, a busy loop on each" "$(summary "$tmp/busy2.on.$k")" "$(summary "$tmp/busy2.off.$k")"
    printf '%-44s %-28s %s\n' "the whole machine ($(wc -l <<< "$cpus") processors)" "$(summary "$tmp/all.on.$k")" "$(summary "$tmp/all.off.$k")"
done
