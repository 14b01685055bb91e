#!/usr/bin/env bash
# Times the objective analysis of bench_objective against gdal_grid
# (Debian gdal-bin) with the algorithm invdistnn (inverse distance to a
# power among the points within a radius, found through a search tree) on
# the same stations, grid and radius:
#
#   5,000 stations onto 500 x 500 points, 50,000 onto 2000 x 2000;
#   station k at x = frac(0.5 + k a) n, y = frac(0.5 + k b) n with
#   a = 0.7548776662466927, b = 0.5698402909980532, value
#   10 sin(0.02 x) + 5 cos(0.03 y) + 0.01 x; grid nodes on whole numbers
#   0 .. n-1, radius 3 grid lengths, power 2, max_points 12 (never reached:
#   fewer than one station lies within 3 grid lengths of a node on average).
#
# gdal_grid runs single-threaded (GDAL_NUM_THREADS=1, as the package's
# analysis) into an in-memory raster; its time is the median wall time of
# 3 runs of the whole command, net of reading the stations: the same command
# with a 1 x 1 output grid is timed too and subtracted.  The package's
# figures are bench_objective's mean time per iteration of a Release build
# (one pass and three passes).  Prints the ratios package / gdal_grid (below
# 0.5: the package takes at most half the time).
#
# Usage: bash bench/compare_objective.sh [build dir, default build/release]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
bench="$build/bench/bench_objective"
[[ -x "$bench" ]] || { echo "compare_objective: $bench not built (make build-release)" >&2; exit 1; }
command -v gdal_grid > /dev/null || { echo "compare_objective: gdal_grid missing (apt-get install gdal-bin)" >&2; exit 1; }

tmp=$(mktemp -d /tmp/zev_objective.XXXXXX)
trap 'rm -rf "$tmp"' EXIT

"$bench" --benchmark_format=csv 2> /dev/null | grep '^"BM_' > "$tmp/ours.csv"
ours() { grep "^\"BM_Objective/stations:$1/grid:$2/passes:$3/real_time\"" "$tmp/ours.csv" | cut -d, -f3; }

stations() {  # n size -> CSV of x,y,z
    awk -v n="$1" -v s="$2" 'BEGIN {
        print "x,y,z"
        for (k = 0; k < n; ++k) {
            a = 0.5 + k * 0.7548776662466927; b = 0.5 + k * 0.5698402909980532
            x = (a - int(a)) * s; y = (b - int(b)) * s
            printf "%.6f,%.6f,%.6f\n", x, y, 10 * sin(0.02 * x) + 5 * cos(0.03 * y) + 0.01 * x
        }
    }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ms() { local t0 t1; t0=$(date +%s.%N); "$@" > /dev/null 2>&1; t1=$(date +%s.%N); echo "($t1 - $t0) * 1000" | bc -l; }

gdal_time() {  # csv size outsize
    local vrt="${1%.csv}.vrt" name
    name=$(basename "${1%.csv}")
    cat > "$vrt" <<EOF
<OGRVRTDataSource><OGRVRTLayer name="$name"><SrcDataSource>$1</SrcDataSource>
<GeometryType>wkbPoint</GeometryType><GeometryField encoding="PointFromColumns" x="x" y="y" z="z"/>
</OGRVRTLayer></OGRVRTDataSource>
EOF
    # Nodes on whole numbers: the cells of the output are centred on them.
    for _ in 1 2 3; do
        GDAL_NUM_THREADS=1 ms gdal_grid -q -of MEM -ot Float32 -a invdistnn:power=2:radius=3:max_points=12 \
            -txe -0.5 "$(echo "$2 - 0.5" | bc -l)" -tye -0.5 "$(echo "$2 - 0.5" | bc -l)" \
            -outsize "$3" "$3" "$vrt" "$tmp/out"
    done | median
}

printf '%-22s %10s %10s %10s %10s %10s %9s %9s\n' case ours-1 ours-3 gdal-all gdal-read gdal-net ratio-1 ratio-3
for c in "5000 500" "50000 2000"; do
    read -r n s <<< "$c"
    stations "$n" "$s" > "$tmp/st$n.csv"
    all=$(gdal_time "$tmp/st$n.csv" "$s" "$s")
    read_only=$(gdal_time "$tmp/st$n.csv" "$s" 1)
    net=$(echo "$all - $read_only" | bc -l)
    o1=$(ours "$n" "$s" 1)
    o3=$(ours "$n" "$s" 3)
    printf '%-22s %10.1f %10.1f %10.1f %10.1f %10.1f %9.3f %9.3f\n' "$n onto ${s}x$s" "$o1" "$o3" "$all" \
        "$read_only" "$net" "$(echo "$o1 / $net" | bc -l)" "$(echo "$o3 / $net" | bc -l)"
done
echo "times in ms; ratio = package / gdal_grid net of reading (one and three passes)"
