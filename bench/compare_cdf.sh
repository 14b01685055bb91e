#!/usr/bin/env bash
# Times the netCDF grid reads of bench_cdf against the netCDF tools:
#
#   schema: 20 records of 1000 x 1000 floats in the package's netCDF grid
#           schema, read with values by bench_cdf (BM_SchemaRead20), against
#           "ncdump -v values" (Debian netcdf-bin) and "cdo -s infon" (cdo)
#           on the same file, when cdo reads it;
#   model:  GFS_Global_onedeg_20120515_1200.grib2.nc of the shared data
#           folder, read by "GRIDVAR" Temperature_surface (BM_GlobalModelFile),
#           against "cdo -s infon".
#
# The tools' figures are the median wall time of 5 runs of the whole
# command (process start included; output to /dev/null); the package's are
# the benchmark's mean time per iteration (open, header and values, close),
# a Release build.
#
# Usage: bash bench/compare_cdf.sh [build dir, default build/release]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
bench="$build/bench/bench_cdf"
[[ -x "$bench" ]] || { echo "compare_cdf: $bench not built (make build-release)" >&2; exit 1; }
command -v ncdump > /dev/null || { echo "compare_cdf: ncdump not found (apt-get install netcdf-bin)" >&2; exit 1; }
have_cdo=0
command -v cdo > /dev/null && have_cdo=1

tmp=$(mktemp -d /tmp/zev_cdf.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
export ZEV_CDF_BENCH_FILE="$tmp/schema.nc"
gfs="$(cd .. && pwd)/shared/data/netcdf/GFS_Global_onedeg_20120515_1200.grib2.nc"

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
seconds() {
    local t0 t1
    t0=$(date +%s.%N)
    "$@" > /dev/null 2>&1 || true
    t1=$(date +%s.%N)
    echo "$t1 - $t0" | bc -l
}
timed() { for _ in 1 2 3 4 5; do seconds "$@"; done | median; }
ms() { printf '%.1f' "$(echo "$1 * 1000" | bc -l)"; }

# The benchmark writes the schema file first.
"$bench" --benchmark_format=csv --benchmark_repetitions=1 2> /dev/null > "$tmp/bench.csv"
ours_schema=$(awk -F, '/"BM_SchemaRead20"/ { print $4 }' "$tmp/bench.csv")
ours_model=$(awk -F, '/"BM_GlobalModelFile"/ { print $4 }' "$tmp/bench.csv")

echo "schema file, 20 records of 1000 x 1000:"
echo "  bench_cdf                 ${ours_schema} ms"
echo "  ncdump -v values          $(ms "$(timed ncdump -v values "$ZEV_CDF_BENCH_FILE")") ms"
if [[ $have_cdo == 1 ]]; then
    if cdo -s infon "$ZEV_CDF_BENCH_FILE" > /dev/null 2>&1; then
        echo "  cdo -s infon              $(ms "$(timed cdo -s infon "$ZEV_CDF_BENCH_FILE")") ms"
    else
        echo "  cdo -s infon              does not read the file"
    fi
fi
if [[ -f "$gfs" && $have_cdo == 1 ]]; then
    echo "GFS_Global_onedeg_20120515_1200.grib2.nc, Temperature_surface:"
    echo "  bench_cdf                 ${ours_model} ms"
    echo "  cdo -s infon              $(ms "$(timed cdo -s infon "$gfs")") ms"
fi
