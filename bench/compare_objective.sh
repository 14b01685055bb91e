#!/usr/bin/env bash
# Times the objective analysis of bench_objective against GDAL's gridding
# (gdal.Grid, the library form of gdal_grid, Debian python3-gdal) with the
# algorithm invdistnn (inverse distance to a power among the points within
# a radius, found through a search tree) on the same stations, grid and
# radius:
#
#   5,000 stations onto 500 x 500 points, 50,000 onto 2000 x 2000;
#   station k at x = frac(0.5 + k a) n, y = frac(0.5 + k b) n with
#   a = 0.7548776662466927, b = 0.5698402909980532, value
#   10 sin(0.02 x) + 5 cos(0.03 y) + 0.01 x; grid nodes on whole numbers
#   0 .. n-1, radius 3 grid lengths, power 2, max_points 12 (never reached:
#   fewer than one station lies within 3 grid lengths of a node on average).
#
# What is compared: processor time of the gridding alone, in one process on
# both sides, so that neither process start nor reading the stations enters
# the figures.  GDAL grids single-threaded (GDAL_NUM_THREADS=1, as the
# package's analysis) from an in-memory point layer into a memory raster,
# after one run to warm up, repeated until its first and third quartiles
# lie at most 10% of the median apart (at least 5 runs, at most 25).  The package's
# figures: bench_objective's processor time per iteration, Release build,
# 7 repetitions (median, smallest, largest), one pass and three passes.
# Prints the ratios package / GDAL with the range the two spreads give
# (below 0.5: the package takes at most half the time).
#
# Usage: bash bench/compare_objective.sh [build dir, default build/release]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
bench="$build/bench/bench_objective"
[[ -x "$bench" ]] || { echo "compare_objective: $bench not built (make build-release)" >&2; exit 1; }
python=/usr/bin/python3
"$python" -c 'from osgeo import gdal' 2> /dev/null ||
    { echo "compare_objective: GDAL's Python binding not found (apt-get install python3-gdal)" >&2; exit 1; }

# ours stations size passes: median, smallest and largest processor time in ms
ours() {
    "$bench" --benchmark_filter="^BM_Objective/stations:$1/grid:$2/passes:$3/real_time\$" \
        --benchmark_repetitions=7 --benchmark_format=csv 2> /dev/null |
        awk -F, -v name="\"BM_Objective/stations:$1/grid:$2/passes:$3/real_time\"" '$1 == name { print $4 }' | sort -g |
        awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)], v[1], v[NR] }'
}

# gdal stations size: median, first and third quartile in ms and the runs
gdal() {
    GDAL_NUM_THREADS=1 "$python" - "$1" "$2" << 'EOF'
import math, sys, time
from osgeo import gdal, ogr
gdal.UseExceptions()
n, s = int(sys.argv[1]), int(sys.argv[2])
ds = gdal.GetDriverByName("Memory").Create("stations", 0, 0, 0, gdal.GDT_Unknown)
layer = ds.CreateLayer("stations", geom_type=ogr.wkbPoint25D)
defn = layer.GetLayerDefn()
for k in range(n):
    a = 0.5 + k * 0.7548776662466927
    b = 0.5 + k * 0.5698402909980532
    x = (a - math.floor(a)) * s
    y = (b - math.floor(b)) * s
    f = ogr.Feature(defn)
    p = ogr.Geometry(ogr.wkbPoint25D)
    p.AddPoint(x, y, 10 * math.sin(0.02 * x) + 5 * math.cos(0.03 * y) + 0.01 * x)
    f.SetGeometry(p)
    layer.CreateFeature(f)
# Nodes on whole numbers: the cells of the output are centred on them.
opts = gdal.GridOptions(format="MEM", outputType=gdal.GDT_Float32, width=s, height=s,
                        outputBounds=(-0.5, -0.5, s - 0.5, s - 0.5),
                        algorithm="invdistnn:power=2:radius=3:max_points=12")
gdal.Grid("", ds, options=opts)  # warm-up
def quartiles(v):
    v = sorted(v)
    return [v[int(q * (len(v) - 1) + 0.5)] for q in (0.25, 0.5, 0.75)]
runs = []
while len(runs) < 25:
    t0 = time.process_time()
    gdal.Grid("", ds, options=opts)
    runs.append(time.process_time() - t0)
    q1, q2, q3 = quartiles(runs)
    if len(runs) >= 5 and q3 - q1 <= 0.1 * q2:
        break
print(1000 * q2, 1000 * q1, 1000 * q3, len(runs))
EOF
}

printf '%-20s %-30s %-26s %-26s %-22s %-22s\n' case "GDAL ms (quartiles, runs)" "ours 1 pass (min..max)" "ours 3 passes (min..max)" "ratio 1 (range)" "ratio 3 (range)"
for c in "5000 500" "50000 2000"; do
    read -r n s <<< "$c"
    read -r g q1 q3 runs < <(gdal "$n" "$s")
    read -r o1 l1 h1 < <(ours "$n" "$s" 1)
    read -r o3 l3 h3 < <(ours "$n" "$s" 3)
    awk -v l="$n onto ${s}x$s" -v g="$g" -v a="$q1" -v b="$q3" -v r="$runs" -v o1="$o1" -v l1="$l1" -v h1="$h1" \
        -v o3="$o3" -v l3="$l3" -v h3="$h3" 'BEGIN {
        printf "%-20s %7.1f (%.1f..%.1f, %2d)       %7.1f (%.1f..%.1f)       %7.1f (%.1f..%.1f)       %5.3f (%.3f..%.3f)    %5.3f (%.3f..%.3f)\n",
            l, g, a, b, r, o1, l1, h1, o3, l3, h3, o1 / g, l1 / b, h1 / a, o3 / g, l3 / b, h3 / a }'
done
echo "processor times in ms; ratio = package / GDAL (one and three passes), range from the spreads"
