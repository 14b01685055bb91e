#!/usr/bin/env bash
# Times the contouring of bench_contour against contourpy (Debian
# python3-contourpy: "lines" and "filled", serial algorithm, compute only,
# median of 5 calls in one process) and gdal_contour (Debian gdal-bin:
# lines, and polygons with -p; median wall time of 3 runs of the whole
# command, shapefile output included) on the same grids and levels:
#
#   analytic: z = sin(3x) cos(2y) + 0.5 x y, x, y in [-1, 1], 1000 x 1000
#             and 4000 x 4000, 20 levels lo + (k + 0.5) (hi - lo) / 20,
#             lo = -1.5, hi = 1.5;
#   model:    Temperature_surface of GFS_Global_onedeg_20120515_1200.grib2.nc
#             of the shared data folder, levels every 5 K.
#
# The package's figures are bench_contour's mean time per iteration of a
# Release build (primitives counted, not written).  Prints the ratios
# contourpy / package (above 1: the package is faster).
#
# Usage: bash bench/compare_contour.sh [build dir, default build/release]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
bench="$build/bench/bench_contour"
[[ -x "$bench" ]] || { echo "compare_contour: $bench not built (make build-release)" >&2; exit 1; }
# The Debian packages belong to the system interpreter.
py=/usr/bin/python3
[[ -x "$py" ]] || py=python3
"$py" -c "import contourpy, numpy" 2> /dev/null || { echo "compare_contour: contourpy missing (apt-get install python3-contourpy)" >&2; exit 1; }
have_gdal=0
command -v gdal_contour > /dev/null && have_gdal=1

tmp=$(mktemp -d /tmp/zev_contour.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
gfs="$(cd .. && pwd)/shared/data/netcdf/GFS_Global_onedeg_20120515_1200.grib2.nc"

"$bench" --benchmark_format=csv 2> /dev/null | grep '^"BM_' > "$tmp/ours.csv"
ours() { grep "^\"$1\"" "$tmp/ours.csv" | cut -d, -f3; }  # real time, ms

GFS="$gfs" TMP="$tmp" "$py" - > "$tmp/py.txt" <<'PY'
import os, time, statistics
import numpy as np
import contourpy

def analytic(n):
    x = np.linspace(-1, 1, n)
    X, Y = np.meshgrid(x, x)
    return (np.sin(3 * X) * np.cos(2 * Y) + 0.5 * X * Y).astype(np.float32)

def timed(f):
    t = []
    for _ in range(5):
        t0 = time.perf_counter(); f(); t.append(time.perf_counter() - t0)
    return statistics.median(t) * 1000

def run(name, z, levels):
    gen = contourpy.contour_generator(z=z.astype(np.float64), name="serial")
    lines = timed(lambda: [gen.lines(l) for l in levels])
    filled = timed(lambda: [gen.filled(a, b) for a, b in zip(levels[:-1], levels[1:])])
    print(name, lines, filled)

for n in (1000, 4000):
    z = analytic(n)
    z.tofile(os.path.join(os.environ["TMP"], "a%d.bil" % n))
    with open(os.path.join(os.environ["TMP"], "a%d.hdr" % n), "w") as h:
        h.write("ENVI\nsamples = %d\nlines = %d\nbands = 1\nheader offset = 0\n"
                "file type = ENVI Standard\ndata type = 4\ninterleave = bsq\nbyte order = 0\n" % (n, n))
    run("analytic%d" % n, z, [-1.5 + (k + 0.5) * 3.0 / 20 for k in range(20)])

try:
    import subprocess
    out = subprocess.run(["ncdump", "-v", "Temperature_surface", os.environ["GFS"]],
                         capture_output=True, text=True, check=True).stdout
    data = out.split("Temperature_surface =", 1)[1].split(";")[0]
    t = np.array([float(v) for v in data.replace("\n", " ").split(",")], dtype=np.float64).reshape(181, 360)
    lo = 5 * np.floor(t.min() / 5)
    levels = list(np.arange(lo, t.max() + 5, 5))
    run("model", t, levels)
except Exception as e:
    print("model-missing", e)
PY

ratio() { echo "scale=2; $1 / $2" | bc -l; }
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ms() { local t0 t1; t0=$(date +%s.%N); "$@" > /dev/null 2>&1 || true; t1=$(date +%s.%N); echo "($t1 - $t0) * 1000" | bc -l; }
gdal_time() {
    for _ in 1 2 3; do rm -rf "$tmp/out"; mkdir "$tmp/out"; ms gdal_contour "$@" "$tmp/out/c.shp"; done | median
}

printf '%-12s %10s %10s %10s %10s %8s %8s %10s %10s\n' grid ours-12 ours-15 cpy-lines cpy-filled \
    ratio-l ratio-f gdal-l gdal-p
while read -r name lines filled; do
    [[ "$name" == model-missing ]] && { echo "model: not compared ($lines $filled)"; continue; }
    case $name in
    analytic1000) l=$(ours "BM_Analytic/n:1000/type:12"); f=$(ours "BM_Analytic/n:1000/type:15")
                  src="$tmp/a1000.bil"; opts=(-fl $(seq -s ' ' -1.425 0.15 1.426)) ;;
    analytic4000) l=$(ours "BM_Analytic/n:4000/type:12"); f=$(ours "BM_Analytic/n:4000/type:15")
                  src="$tmp/a4000.bil"; opts=(-fl $(seq -s ' ' -1.425 0.15 1.426)) ;;
    model)        l=$(ours "BM_ModelTemperature/type:12"); f=$(ours "BM_ModelTemperature/type:15")
                  src="NETCDF:\"$gfs\":Temperature_surface"; opts=(-i 5) ;;
    esac
    gl=- gp=-
    if ((have_gdal)); then
        gl=$(gdal_time "${opts[@]}" "$src")
        gp=$(gdal_time -p "${opts[@]}" "$src")
        gl=$(printf '%.1f' "$gl"); gp=$(printf '%.1f' "$gp")
    fi
    printf '%-12s %10.1f %10.1f %10.1f %10.1f %8s %8s %10s %10s\n' "$name" "$l" "$f" "$lines" "$filled" \
        "$(ratio "$lines" "$l")" "$(ratio "$filled" "$f")" "$gl" "$gp"
done < "$tmp/py.txt"
echo "times in ms; ratio = contourpy / package"
