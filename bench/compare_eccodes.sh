#!/usr/bin/env bash
# Reads every record of GRIB files with values and times it against
# ecCodes (Debian libeccodes-tools):
#
#   ours:    build/release/bench/grib_stats FILE...  (GRD_read of every
#            record; count, min, max and mean of the points with a value)
#   ecCodes: grib_ls -p min,max,average FILE...
#
# For each file the records' min, max and mean are compared first: they
# must agree within the packing's precision (2^E * 10^-D of each record,
# from grib_get) plus the six digits printed.  Then both whole commands
# (process start included, output to /dev/null) are timed on the file given
# PASSES times over, as the median of 7 runs of wall time and of processor
# time (user + system), and ours once more pinned to one processor
# (the last one, "taskset -c N": the first often serves the machine's
# interrupts), where no JPEG 2000 field is decoded ahead on another
# thread: the single-thread figure.  PASSES defaults to about 20 MB of
# input a run (from 1 for the large fields to 200 for the smallest files),
# so that the work and not the start of the process is measured; PASSES=n
# sets it for every file.
#
# Without file arguments the files are the shared data folder's ERA5
# sample (edition 1, 160 records of 120 x 61), and of edition 2: the GFS
# file (343 fields, complex packing and spatial differencing), the wave
# file (19 JPEG 2000 fields with a bitmap), the SREF file (a JPEG 2000
# image) and the 7000 x 3500 (24.5 M points) MRMS mosaic repacked into a
# temporary folder with "grib_set -r -s packingType=grid_simple" and
# "packingType=grid_complex_spatial_differencing" (its own PNG packing is
# not read by the package).  The repacking takes about half a minute.
#
# Several builds are compared side by side in one run with "-b DIR" once
# for each build folder (a build of another commit, say): the runs of
# every build and of grib_ls are taken in turn, run 1 of each before run 2
# of any, so that a change of the machine's load falls on all of them, and
# each build gets its own lines and ratios.
#
# Usage: [PASSES=n] [BUILD=dir] bash bench/compare_eccodes.sh [-b DIR]... [GRIB file...]
#        (without -b the build is BUILD, which defaults to build/release)
set -euo pipefail
builds=()
while getopts b: opt; do
    case $opt in
    b) builds+=("$(realpath -m "$OPTARG")") ;;
    *) echo "usage: bash bench/compare_eccodes.sh [-b build folder]... [GRIB file...]" >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
files=()
for f in "$@"; do files+=("$(realpath -m "$f")"); done
cd "$(dirname "$0")/.."
shared="$(cd .. && pwd)/shared/data"
(( ${#builds[@]} )) || builds=("${BUILD:-build/release}")
stats=()
for build in "${builds[@]}"; do
    stats+=("$build/bench/grib_stats")
    [[ -x "$build/bench/grib_stats" ]] || { echo "compare_eccodes: $build/bench/grib_stats not built (make build-release)" >&2; exit 1; }
done
for tool in grib_ls grib_get grib_set bc taskset; do
    command -v "$tool" > /dev/null || { echo "compare_eccodes: $tool not found (apt-get install libeccodes-tools bc)" >&2; exit 1; }
done
[[ -x /usr/bin/time ]] || { echo "compare_eccodes: /usr/bin/time not found (apt-get install time)" >&2; exit 1; }

tmp=$(mktemp -d /tmp/zev_eccodes.XXXXXX)
trap 'rm -rf "$tmp"' EXIT

if [[ ${#files[@]} == 0 ]]; then
    files=("$shared/grib1/era5-levels-members.grib"
           "$shared/grib2/gfs.t12z.pgrbf120.2p5deg.grib2"
           "$shared/grib2/gdaswave.t00z.wcoast.0p16.f000.grib2"
           "$shared/grib2/sref_eta.grib2")
    mrms="$shared/grib2/MRMS_LowLevelCompositeReflectivity_00.50_20141207-072038.grib2"
    if [[ -f "$mrms" ]]; then
        for packing in grid_simple grid_complex_spatial_differencing; do
            grib_set -r -s packingType=$packing "$mrms" "$tmp/MRMS_$packing.grib2"
            files+=("$tmp/MRMS_$packing.grib2")
        done
    fi
fi

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# Wall and processor seconds of one run, blank-separated.
run_times() {
    /usr/bin/time -o "$tmp/time" -f "%e %U %S" "$@" > /dev/null 2>&1 || true
    awk '{ print $1, $2 + $3 }' "$tmp/time"
}
# Median wall and processor seconds of the runs in a file.
medians() { echo "$(awk '{ print $1 }' "$1" | median) $(awk '{ print $2 }' "$1" | median)"; }
ms() { printf '%.1f' "$(echo "$1 * 1000" | bc -l)"; }

one=$(taskset -pc $$ | sed "s/.*: //; s/.*[,-]//")
status=0
for file in "${files[@]}"; do
    [[ -f "$file" ]] || { echo "compare_eccodes: $file not found" >&2; status=1; continue; }
    name=$(basename "$file")

    # ---- Agreement ----
    grib_ls -p min,max,average "$file" | awk 'NF == 3 && $1 + 0 == $1 && $3 + 0 == $3 { print }' > "$tmp/eccodes"
    grib_get -p binaryScaleFactor,decimalScaleFactor "$file" > "$tmp/scale"
    eccodes_n=$(wc -l < "$tmp/eccodes")
    agree=1
    for k in "${!stats[@]}"; do
        label=${builds[k]}
        "${stats[k]}" "$file" | awk '{ print $7, $8, $9 }' > "$tmp/ours" || true
        paste -d ' ' "$tmp/ours" "$tmp/eccodes" "$tmp/scale" > "$tmp/both"
        ours_n=$(wc -l < "$tmp/ours")
        if [[ $ours_n != "$eccodes_n" ]]; then
            echo "$name: records: grib_stats $ours_n, grib_ls $eccodes_n: they differ ($label)" >&2
            agree=0
            continue
        fi
        bad=$(awk '
            function abs(v) { return v < 0 ? -v : v }
            {
                step = 2 ^ $7 * 10 ^ (-$8)
                for (i = 1; i <= 3; ++i) {
                    tol = step / 2 + 1e-5 * abs($(i + 3)) + 1e-9
                    if (abs($i - $(i + 3)) > tol) {
                        printf "record %d, %s: ours %s, ecCodes %s\n", NR - 1, (i == 1 ? "min" : i == 2 ? "max" : "mean"), $i, $(i + 3) > "/dev/stderr"
                        ++bad
                    }
                }
            }
            END { print bad + 0 }' "$tmp/both")
        if (( ${#stats[@]} > 1 )); then
            echo "$name: $ours_n records, min, max and mean agree with ecCodes in $((ours_n * 3 - bad)) of $((ours_n * 3)) ($label)"
        else
            echo "$name: $ours_n records, min, max and mean agree with ecCodes in $((ours_n * 3 - bad)) of $((ours_n * 3))"
        fi
        [[ $bad == 0 ]] || agree=0
    done
    if [[ $agree != 1 ]]; then
        status=1
        continue
    fi

    # ---- Time ----
    size=$(stat -c %s "$file")
    passes=${PASSES:-$(( size > 0 ? 20000000 / size : 1 ))}
    (( passes < 1 )) && passes=1
    (( passes > 200 )) && passes=200
    many=()
    for ((i = 0; i < passes; ++i)); do many+=("$file"); done
    # Run r of every command before run r + 1 of any.
    rm -f "$tmp"/runs.*
    for _ in 1 2 3 4 5 6 7; do
        for k in "${!stats[@]}"; do run_times "${stats[k]}" "${many[@]}" >> "$tmp/runs.ours$k"; done
        run_times grib_ls -p min,max,average "${many[@]}" >> "$tmp/runs.theirs"
        # The same on one processor: no fields decoded ahead, no codec threads.
        for k in "${!stats[@]}"; do run_times taskset -c "$one" "${stats[k]}" "${many[@]}" >> "$tmp/runs.one$k"; done
    done
    read -r their_wall their_cpu <<< "$(medians "$tmp/runs.theirs")"
    echo "  $passes pass(es), median of 7 runs:         wall        processor"
    printf '    grib_ls -p min,max,average      %9s ms %9s ms\n' "$(ms "$their_wall")" "$(ms "$their_cpu")"
    for k in "${!stats[@]}"; do
        read -r ours_wall ours_cpu <<< "$(medians "$tmp/runs.ours$k")"
        read -r one_wall one_cpu <<< "$(medians "$tmp/runs.one$k")"
        (( ${#stats[@]} > 1 )) && echo "    ${builds[k]}:"
        printf '    grib_stats                      %9s ms %9s ms\n' "$(ms "$ours_wall")" "$(ms "$ours_cpu")"
        printf '    ratio grib_stats / grib_ls      %9.2f    %9.2f\n' "$(echo "$ours_wall / $their_wall" | bc -l)" \
            "$(echo "$ours_cpu / $their_cpu" | bc -l)"
        printf '    grib_stats on one processor     %9s ms %9s ms   (taskset -c %s)\n' "$(ms "$one_wall")" "$(ms "$one_cpu")" "$one"
        printf '    ratio on one processor          %9.2f    %9.2f\n' "$(echo "$one_wall / $their_wall" | bc -l)" \
            "$(echo "$one_cpu / $their_cpu" | bc -l)"
    done
done
exit $status
