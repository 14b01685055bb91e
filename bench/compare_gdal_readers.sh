#!/usr/bin/env bash
# Times GDAL (Debian gdal-bin and python3-gdal) on the reading work that
# bench_readers times for the satellite display:
#
#   GeoTIFF: each GeoTIFF file of the shared data that the display reads
#            (not RGB.byte.tif: three samples a pixel are refused) opened,
#            band 1 read into memory (the display keeps one byte a pixel)
#            and closed, against SAT_read_TIFF of the same file;
#   GINI PNG bodies: the PNG stream after the heading and the 512 header
#            octets, cut out into a .png file, opened, read and closed,
#            against SAT_read_AWIP of the whole GINI file;
#   read + remap: the latitude/longitude GeoTIFF opened and warped
#            (bilinear, one thread, into memory) onto 1000 x 800 points of 4
#            km of the Lambert projection (true latitudes 25/25, central
#            meridian 75W) centred on 20N 75W, against SAT_read_TIFF +
#            SAT_remap_image (BM_ReadRemapLatLonTiff).  GDAL keeps its
#            default approximate transformer (error at most 0.125 pixel),
#            the display interpolates within 0.125 pixel too.  Both use a
#            sphere of 6371.22 km.
#
# Like for like: both sides run in one process that is already started,
# with the input file in the system's file cache and opened anew each time,
# and both are timed in processor time, so that other work on a shared
# machine does not enter the figures.  GDAL runs through its Python binding
# (the library the gdal_translate and gdalwarp commands are made of): one
# run to warm up, then samples of as many runs as take about 20 ms,
# repeated until the quartiles of the samples lie within 10% of their
# median (at least 5 samples, at most 25).  The display's figure is the
# benchmark's processor time per iteration, 7 repetitions (Release build).
# Both processes keep the memory they free for their next allocations
# (glibc's MALLOC_MMAP_THRESHOLD_ and MALLOC_TRIM_THRESHOLD_ set high), as
# in compare_gdalwarp.sh.  Each case prints the medians, the spread
# (quartiles for GDAL, smallest and largest repetition for the display) and
# the ratio display/GDAL with the range the two spreads give; the goal is
# at most 0.5.  The load average is printed before and after.
#
# Usage: bash bench/compare_gdal_readers.sh [build dir, default build/release]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
bench="$build/bench/bench_readers"
data=../shared/data
for tool in gdal_translate cs2cs; do
    command -v "$tool" > /dev/null || { echo "compare_gdal_readers: $tool not found (apt-get install gdal-bin proj-bin)" >&2; exit 1; }
done
python=/usr/bin/python3
"$python" -c 'from osgeo import gdal' 2> /dev/null ||
    { echo "compare_gdal_readers: GDAL's Python binding not found (apt-get install python3-gdal)" >&2; exit 1; }
[[ -x "$bench" ]] || { echo "compare_gdal_readers: $bench not built (make build-release)" >&2; exit 1; }
[[ -d "$data/geotiff" && -d "$data/gini" ]] || { echo "compare_gdal_readers: $data not found" >&2; exit 1; }

export MALLOC_MMAP_THRESHOLD_=1073741824 MALLOC_TRIM_THRESHOLD_=4294967296
tmp=$(mktemp -d /tmp/zev_gdal_readers.XXXXXX)
trap 'rm -rf "$tmp"' EXIT

# gdal_cpu read FILE | gdal_cpu warp FILE SRS CX CY WIDTH HEIGHT SPACING_M:
# the median, quartiles and number of samples of one GDAL run, in seconds
# of processor time
gdal_cpu() {
    "$python" - "$@" << 'EOF'
import sys, time
from osgeo import gdal
gdal.UseExceptions()
mode, name = sys.argv[1], sys.argv[2]
if mode == "read":
    def once():
        ds = gdal.Open(name)
        ds.GetRasterBand(1).ReadRaster()
        ds = None
else:
    srs = sys.argv[3]
    cx, cy, w, h, d = map(float, sys.argv[4:9])
    w, h = int(w), int(h)
    opts = gdal.WarpOptions(format="MEM", dstSRS=srs,
                            outputBounds=(cx - d * w / 2, cy - d * h / 2, cx + d * w / 2, cy + d * h / 2),
                            width=w, height=h, resampleAlg="bilinear", warpOptions=["NUM_THREADS=1"])
    def once():
        ds = gdal.Open(name)
        out = gdal.Warp("", ds, options=opts)
        out = ds = None
# Warm up, then as many runs a sample as take about 20 ms.
t0 = time.process_time()
once()
first = max(time.process_time() - t0, 1e-6)
inner = max(1, int(0.02 / first))
def quartiles(v):
    v = sorted(v)
    return [v[int(q * (len(v) - 1) + 0.5)] for q in (0.25, 0.5, 0.75)]
runs = []
while len(runs) < 25:
    t0 = time.process_time()
    for _ in range(inner):
        once()
    runs.append((time.process_time() - t0) / inner)
    q1, q2, q3 = quartiles(runs)
    if len(runs) >= 5 and q3 - q1 <= 0.1 * q2:
        break
print(q2, q1, q3, len(runs))
EOF
}

# display_cpu benchmark: the median, smallest and largest processor time in
# milliseconds of 7 repetitions of a bench_readers benchmark
display_cpu() {
    "$bench" --benchmark_filter="^$1\$" --benchmark_repetitions=7 --benchmark_format=csv 2> /dev/null |
        awk -F, -v name="\"$1\"" '$1 == name && $4 != "" {
            f = $5 == "ns" ? 1e-6 : $5 == "us" ? 1e-3 : $5 == "s" ? 1e3 : 1
            print $4 * f }' | sort -g |
        awk '{ v[NR] = $1 } END { if (NR == 0) exit 1; print v[int((NR + 1) / 2)], v[1], v[NR] }'
}

# report label GDAL-figures display-figures: one line
report() {
    local label=$1 g=$2 q1=$3 q3=$4 runs=$5 ours=$6 lo=$7 hi=$8
    awk -v l="$label" -v g="$g" -v a="$q1" -v b="$q3" -v r="$runs" -v o="$ours" -v lo="$lo" -v hi="$hi" 'BEGIN {
        printf "%-46s GDAL %8.3f ms (quartiles %.3f..%.3f, %d samples)   display %8.3f ms (%.3f..%.3f)   ratio display/GDAL %6.3f (%.3f..%.3f)\n",
            l, 1000 * g, 1000 * a, 1000 * b, r, o, lo, hi, o / (1000 * g), lo / (1000 * b), hi / (1000 * a) }'
}

# compare label benchmark gdal_cpu-arguments...
compare() {
    local label=$1 name=$2
    shift 2
    local g d
    g=$(gdal_cpu "$@")
    if ! d=$(display_cpu "$name"); then
        echo "compare_gdal_readers: $name gave no time (skipped or failed)" >&2
        return 0
    fi
    # shellcheck disable=SC2086
    report "$label" $g $d
}

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"

tiff_case() {
    local file=$1 bench_name=$2
    compare "GeoTIFF $(basename "$file")" "read_file/$bench_name" read "$data/geotiff/$file"
}
tiff_case derived/goes_band1_latlon_raw_bigendian.tif tiff_latlon_raw
tiff_case derived/goes_band1_mercator_packbits.tif tiff_mercator_packbits
tiff_case derived/world.byte_packbits_strip.tif tiff_world_packbits
tiff_case rotated.tif tiff_rotated_packbits

# The PNG body begins after the 21-byte WMO heading line and 512 octets.
png_case() {
    local file=$1 bench_name=$2
    tail -c +534 "$data/gini/$file" > "$tmp/$bench_name.png"
    compare "GINI PNG body $file" "read_file/$bench_name" read "$tmp/$bench_name.png"
}
png_case ldm-mcidas_pnggini_TIGF01.gini gini_tigf01_png
png_case ntp_20041206_2154_png.gini gini_ntp_png

sphere="+R=6371220 +no_defs"
lcc="+proj=lcc +lat_1=25 +lat_2=25 +lat_0=25 +lon_0=-75 +x_0=0 +y_0=0 +units=m $sphere"
# shellcheck disable=SC2086
read -r cx cy _ < <(echo "-75 20" | cs2cs -f %.3f +proj=longlat $sphere +to $lcc)
gdal_translate -q -a_srs "+proj=longlat $sphere" "$data/geotiff/derived/goes_band1_latlon_raw_bigendian.tif" "$tmp/latlon.tif"
compare "latlon GeoTIFF -> 1000x800 lamb (read+remap)" BM_ReadRemapLatLonTiff \
    warp "$tmp/latlon.tif" "$lcc" "$cx" "$cy" 1000 800 4000

echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
