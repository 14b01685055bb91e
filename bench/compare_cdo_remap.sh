#!/usr/bin/env bash
# Sets the grid calculator's bilinear remap (GRD_remap, bench_grd_remap)
# beside "cdo remapbil,r1440x721" (Debian cdo) on the 500 mb temperature of
# gfs.t12z.pgrbf120.2p5deg.grib2 of the shared data (a global 2.5-degree
# grid of 144 x 73 points) remapped onto the global 0.25-degree grid of
# 1440 x 721 points:
#
#   values: both results are compared point by point where both have a
#           value; the largest difference, the number of points compared
#           and the number of points missing in the package's result (the
#           source goes round the globe, so none should be: the strip
#           between 357.5 and 360 degrees east lies between its last column
#           and its first) are printed, and the script fails when they
#           differ by more than 0.01 K or when points are missing;
#   time:   like against like: the median wall time of 5 runs of the whole
#           cdo command (process start, GRIB read, weights, remap and a
#           netCDF write to /tmp) beside 5 runs of the whole package command
#           (build/release/bench/grd_calc running the calculator's "remap"
#           command: process start, GRIB read, remap and a binary grid
#           written to /tmp), and their ratio; then, for reference and
#           without a ratio, the package's read and remap in one process
#           (the benchmarks' mean processor times, no process start and no
#           write).
#
# The field is first cut out of the shared file with grib_copy
# (libeccodes-tools), untimed.  While the package cannot decode GRIB values
# the script says so and ends with status 0.
#
# Usage: bash bench/compare_cdo_remap.sh [build dir, default build/release]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
bench="$build/bench/bench_grd_remap"
calc="$(realpath -m "$build/bench/grd_calc")"
gfs="$(cd .. && pwd)/shared/data/grib2/gfs.t12z.pgrbf120.2p5deg.grib2"
for tool in cdo grib_copy python3; do
    command -v "$tool" > /dev/null || { echo "compare_cdo_remap: $tool not found (apt-get install cdo libeccodes-tools)" >&2; exit 1; }
done
for prog in "$bench" "$calc"; do
    [[ -x "$prog" ]] || { echo "compare_cdo_remap: $prog not built (make build-release)" >&2; exit 1; }
done
[[ -f "$gfs" ]] || { echo "compare_cdo_remap: $gfs not found" >&2; exit 1; }

tmp=$(mktemp -d /tmp/zev_cdo_remap.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
grib_copy -w shortName=t,typeOfLevel=isobaricInhPa,level=500 "$gfs" "$tmp/t500.grib2"

export ZEV_GRD_REMAP_FILE="$tmp/t500.grib2" ZEV_GRD_REMAP_OUT="$tmp/ours.f32"
"$bench" --benchmark_filter='GfsT500' --benchmark_repetitions=1 --benchmark_format=csv > "$tmp/bench.csv" 2> /dev/null || true
if [[ ! -s "$tmp/ours.f32" ]]; then
    echo "compare_cdo_remap: the package reads no values from $gfs (GRIB decoding not built yet): nothing compared"
    exit 0
fi
ours_read=$(awk -F, '/"BM_GrdReadGfsT500"/ { print $4 }' "$tmp/bench.csv")
ours_remap=$(awk -F, '/"BM_GrdRemapGfsT500"/ { print $4 }' "$tmp/bench.csv")

cdo -s -f nc remapbil,r1440x721 "$tmp/t500.grib2" "$tmp/cdo.nc"
cdo -s outputf,%.7g,1 "$tmp/cdo.nc" > "$tmp/cdo.txt"

# Values: cdo lists latitudes from the south, the package's rows run from
# the north.
python3 - "$tmp/ours.f32" "$tmp/cdo.txt" << 'EOF'
import array, sys
ours = array.array("f")
with open(sys.argv[1], "rb") as f:
    ours.frombytes(f.read())
cdo = [float(line) for line in open(sys.argv[2]) if line.strip()]
nx, ny = 1440, 721
assert len(ours) == nx * ny and len(cdo) == nx * ny, (len(ours), len(cdo))
worst, count, only_cdo = 0.0, 0, 0
for j in range(ny):
    for i in range(nx):
        a = ours[j * nx + i]
        b = cdo[(ny - 1 - j) * nx + i]
        if a == -9999.0:
            only_cdo += 1
            continue
        worst = max(worst, abs(a - b))
        count += 1
print(f"values: {count} points compared, largest difference {worst:.5f} K, {only_cdo} points missing in the package's result")
sys.exit(0 if worst <= 0.01 and only_cdo == 0 else 1)
EOF

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
seconds() {
    local t0 t1
    t0=$(date +%s.%N)
    "$@" > /dev/null 2>&1
    t1=$(date +%s.%N)
    echo "$t1 - $t0" | bc -l
}
cdo_s=$(for _ in 1 2 3 4 5; do seconds cdo -s -O -f nc remapbil,r1440x721 "$tmp/t500.grib2" "$tmp/cdo.nc"; done | median)
# The package's whole process: the calculator's remap onto the same global
# 0.25-degree grid (centre 0N 179.875E, 1440 x 721 points 0.25 degrees
# apart), written as a binary grid file.
calc_remap() {
    "$calc" "grid_path=$tmp" out_file=zevb -- remap t500.grib2 "ll,0,179.875,1440,721,0.25,0.25" = ours.grd
}
if ! (cd "$tmp" && calc_remap > "$tmp/calc.log" 2>&1); then
    echo "compare_cdo_remap: grd_calc remap failed:" >&2
    cat "$tmp/calc.log" >&2
    exit 1
fi
ours_s=$(for _ in 1 2 3 4 5; do (cd "$tmp" && seconds calc_remap); done | median)
awk -v c="$cdo_s" -v o="$ours_s" -v r="$ours_read" -v m="$ours_remap" 'BEGIN {
    printf "whole process, wall time (median of 5):\n"
    printf "  cdo remapbil,r1440x721                 %8.1f ms\n", 1000 * c
    printf "  grd_calc remap                         %8.1f ms\n", 1000 * o
    printf "  ratio package/cdo                      %8.3f\n", o / c
    printf "in one process, no start or write (bench_grd_remap, for reference):\n"
    printf "  package read + GRD_remap               %8.1f ms  (read %.1f, remap %.1f)\n", r + m, r, m }'
