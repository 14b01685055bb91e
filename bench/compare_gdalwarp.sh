#!/usr/bin/env bash
# Times GDAL's warp (Debian gdal-bin and python3-gdal, one thread) on the
# same remaps that bench_remap and bench_gvar time for the satellite
# display, each with bilinear and with nearest-neighbour sampling:
#
#   small: an 1800 x 400 latitude/longitude image, 0.05 degrees, centred on
#          35N 95W, onto a 1000 x 800 Lambert grid (true latitudes 25/25,
#          central meridian 95W) of 2 km centred on 35N 95W;
#   large: a 5000 x 3000 latitude/longitude image, 0.02 degrees, centred on
#          40N 100W, onto a 2000 x 2000 grid of the same Lambert projection,
#          2 km, centred on 40N 100W;
#   Mercator: the latitude/longitude GeoTIFF of the shared data (520 x 400,
#          0.25 degrees, 140W to 10W, 50S to 50N) onto 2000 x 3200 points
#          of 5 km of Mercator true at the equator, central meridian 75W,
#          centred on 0N 75W (the grid of the shared Mercator GeoTIFF at
#          four times its resolution);
#   polar stereographic: the same GeoTIFF onto 2000 x 1400 points of 5 km,
#          true at 60N, central meridian 100W, centred on 30N 90W;
#   GVAR:  the real GOES-8 image through its own navigation (see gvar_case).
#
# Both sides use a sphere of radius 6371.22 km, and the target pixel centres
# coincide (GDAL's bounds are pixel edges: centre +- half the size).  GDAL
# keeps its default approximate transformer (exact every few pixels, linear
# in between, error at most 0.125 pixel); the display's remap locates a
# lattice of every 20th column and row exactly and interpolates within
# 0.125 pixel of the exact position.  The small and large sources are
# uncompressed GeoTIFFs of random bytes in /tmp.
#
# What is compared: processor time, not wall time, on both sides, so that
# other work on a shared machine does not enter the figures, and the warp
# alone, without process start.  (A whole gdalwarp run spends about half a
# second of processor time starting, loading GDAL and PROJ, which is more
# than the small warp itself; subtracting it left noise.)  GDAL's warp is
# therefore timed in one process through its Python binding (gdal.Warp, the
# library form of gdalwarp with the same options), from the opened source
# into a memory dataset, after one run to warm up, and repeated until the
# quartiles of its times lie within 10% of their median (at least 5 runs,
# at most 25).  For the display, the processor time of SAT_remap_image from
# bench_remap or bench_gvar (no file I/O, Release build), 7 repetitions.
# The two are measured one right after the other for each case, so that
# both see the same load.  Both processes keep the memory they free for
# their next allocations (glibc's MALLOC_MMAP_THRESHOLD_ and
# MALLOC_TRIM_THRESHOLD_ set high), so that neither figure is the kernel
# mapping fresh pages for an output image, which on a loaded virtual
# machine costs up to several milliseconds and varies tenfold between runs.  Each case prints the medians, the spread
# (quartiles for GDAL, smallest and largest repetition for the display) and
# the ratio display/GDAL with the range the two spreads give; the load
# average is printed before and after.
#
# Usage: bash bench/compare_gdalwarp.sh [build dir, default build/release]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
bench="$build/bench/bench_remap"
for tool in gdal_translate cs2cs; do
    command -v "$tool" > /dev/null || { echo "compare_gdalwarp: $tool not found (apt-get install gdal-bin proj-bin)" >&2; exit 1; }
done
python=/usr/bin/python3
"$python" -c 'from osgeo import gdal' 2> /dev/null ||
    { echo "compare_gdalwarp: GDAL's Python binding not found (apt-get install python3-gdal)" >&2; exit 1; }
[[ -x "$bench" ]] || { echo "compare_gdalwarp: $bench not built (make build-release)" >&2; exit 1; }

export MALLOC_MMAP_THRESHOLD_=1073741824 MALLOC_TRIM_THRESHOLD_=4294967296
tmp=$(mktemp -d /tmp/zev_gdalwarp.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
sphere="+R=6371220 +no_defs"
lcc="+proj=lcc +lat_1=25 +lat_2=25 +lat_0=25 +lon_0=-95 +x_0=0 +y_0=0 +units=m $sphere"

# make_source name width height centre_lat centre_lon spacing
make_source() {
    local name=$1 w=$2 h=$3 clat=$4 clon=$5 d=$6
    head -c $((w * h)) /dev/urandom > "$tmp/$name.raw"
    printf 'ENVI\nsamples = %d\nlines = %d\nbands = 1\nheader offset = 0\nfile type = ENVI Standard\ndata type = 1\ninterleave = bsq\nbyte order = 0\n' \
        "$w" "$h" > "$tmp/$name.hdr"
    local ulx uly lrx lry
    ulx=$(echo "$clon - $d * $w / 2" | bc -l)
    lrx=$(echo "$clon + $d * $w / 2" | bc -l)
    uly=$(echo "$clat + $d * $h / 2" | bc -l)
    lry=$(echo "$clat - $d * $h / 2" | bc -l)
    gdal_translate -q -of GTiff -co COMPRESS=NONE -a_srs "+proj=longlat $sphere" \
        -a_ullr "$ulx" "$uly" "$lrx" "$lry" "$tmp/$name.raw" "$tmp/$name.tif"
}

# gdal_cpu source srs centre_lat centre_lon width height spacing_km algorithm:
# the median, quartiles and number of runs of GDAL's warp of the source onto
# the grid, in seconds of processor time
gdal_cpu() {
    local src=$1 srs=$2 clat=$3 clon=$4 w=$5 h=$6 km=$7 alg=$8
    local cx cy
    # shellcheck disable=SC2086
    read -r cx cy _ < <(echo "$clon $clat" | cs2cs -f %.3f +proj=longlat $sphere +to $srs)
    "$python" - "$src" "$srs" "$cx" "$cy" "$w" "$h" "$km" "$alg" << 'EOF'
import sys, time
from osgeo import gdal
gdal.UseExceptions()
src_name, srs, alg = sys.argv[1], sys.argv[2], sys.argv[8]
cx, cy, w, h, km = map(float, sys.argv[3:8])
w, h = int(w), int(h)
hw, hh = km * 500 * w, km * 500 * h
opts = gdal.WarpOptions(format="MEM", dstSRS=srs, outputBounds=(cx - hw, cy - hh, cx + hw, cy + hh),
                        width=w, height=h, resampleAlg=alg, warpOptions=["NUM_THREADS=1"])
src = gdal.Open(src_name)
gdal.Warp("", src, options=opts)  # warm-up
def quartiles(v):
    v = sorted(v)
    return [v[int(q * (len(v) - 1) + 0.5)] for q in (0.25, 0.5, 0.75)]
runs = []
while len(runs) < 25:
    t0 = time.process_time()
    gdal.Warp("", src, options=opts)
    runs.append(time.process_time() - t0)
    q1, q2, q3 = quartiles(runs)
    if len(runs) >= 5 and q3 - q1 <= 0.1 * q2:
        break
print(q2, q1, q3, len(runs))
EOF
}

# display_cpu benchmark [program]: the median, smallest and largest processor time in
# milliseconds of 7 repetitions of a bench_remap benchmark
display_cpu() {
    "${2:-$bench}" --benchmark_filter="^$1\$" --benchmark_repetitions=7 --benchmark_format=csv 2> /dev/null |
        awk -F, -v name="\"$1\"" '$1 == name { print $4 }' | sort -g |
        awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)], v[1], v[NR] }'
}

# report label: one line from the figures of gdal_cpu and display_cpu
report() {
    local label=$1 g=$2 q1=$3 q3=$4 runs=$5 ours=$6 lo=$7 hi=$8
    awk -v l="$label" -v g="$g" -v a="$q1" -v b="$q3" -v r="$runs" -v o="$ours" -v lo="$lo" -v hi="$hi" 'BEGIN {
        printf "%-46s GDAL warp %7.1f ms (quartiles %.1f..%.1f, %d runs)   display %6.1f ms (%.1f..%.1f)   ratio display/GDAL %5.3f (%.3f..%.3f)\n",
            l, 1000 * g, 1000 * a, 1000 * b, r, o, lo, hi, o / (1000 * g), lo / (1000 * b), hi / (1000 * a) }'
}

# compare label source srs centre_lat centre_lon width height spacing_km
#         benchmark [program]: one line for bilinear and one for nearest,
#         each benchmark run with the remap step 20 and the averaging
compare() {
    local label=$1 src=$2 srs=$3 clat=$4 clon=$5 w=$6 h=$7 km=$8 name=$9 prog=${10:-$bench}
    local alg ave g d
    for alg in bilinear near; do
        ave=1
        [[ $alg == near ]] && ave=0
        g=$(gdal_cpu "$src" "$srs" "$clat" "$clon" "$w" "$h" "$km" "$alg")
        d=$(display_cpu "$name/20/$ave" "$prog")
        # shellcheck disable=SC2086
        report "$label $alg" $g $d
    done
}

# ---- GVAR: the real GOES-8 image through its own navigation ----
# The GVAR AREA file of the shared data (1800 x 400 pixels, each 4 elements
# by 8 lines of the imager) is handed to GDAL as the view it is:
# +proj=geos +lon_0=-75, sweeping along x like the imager, the satellite at
# 42164.365 / 6378.388 equatorial radii of the navigation's ellipsoid
# (a 6378.137 km, b 6356.7533 km); x = scan angle x h, y = elevation x h,
# with the block's nadir bounds (0.224248 rad elevation, 0.24544 rad scan).
# Its pixels are the high bytes of the 2-byte elements, the values the
# display keeps.  Target: 1000 x 800 of the Lambert projection above, 4 km,
# centred on 25N 80W (the image middle), as BM_RemapGvar1800x400To1000x800
# (bench_gvar) has it.  Skipped when the file is absent.
gvar_case() {
    local area=../shared/data/area/cmx3g8_wv_1998.260_0745_mcidas.ara
    local gbench="$build/bench/bench_gvar"
    if [[ ! -f "$area" || ! -x "$gbench" ]]; then
        echo "compare_gdalwarp: GVAR case skipped ($area or $gbench missing)" >&2
        return 0
    fi
    local h=35784568.7633
    local geos="+proj=geos +sweep=x +lon_0=-75 +h=$h +a=6378137 +b=6356753.3 +no_defs"
    # The data block starts at byte 2816: two bytes an element, high first.
    ln -s "$(cd "$(dirname "$area")" && pwd)/$(basename "$area")" "$tmp/gvar.raw"
    printf 'ENVI\nsamples = 1800\nlines = 400\nbands = 2\nheader offset = 2816\nfile type = ENVI Standard\ndata type = 1\ninterleave = bip\nbyte order = 1\n' \
        > "$tmp/gvar.hdr"
    # Pixel edges: satellite element 10881 + 4 j and line 3797 + 8 i are the
    # pixel centres.
    local ulx uly lrx lry
    ulx=$(echo "(0.000016 * (10881 - 1) - 0.24544 - 0.5 * 4 * 0.000016) * $h" | bc -l)
    uly=$(echo "(0.224248 - 0.000028 * (3797 - 4.5) + 0.5 * 8 * 0.000028) * $h" | bc -l)
    lrx=$(echo "$ulx + 1800 * 4 * 0.000016 * $h" | bc -l)
    lry=$(echo "$uly - 400 * 8 * 0.000028 * $h" | bc -l)
    gdal_translate -q -of GTiff -co COMPRESS=NONE -b 1 -a_srs "$geos" -a_ullr "$ulx" "$uly" "$lrx" "$lry" \
        "$tmp/gvar.raw" "$tmp/gvar.tif"
    compare "1800x400 GVAR geos -> 1000x800 lamb" "$tmp/gvar.tif" "$lcc" 25 -80 1000 800 4 \
        BM_RemapGvar1800x400To1000x800 "$gbench"
}

# The latitude/longitude GeoTIFF of the shared data, put on the sphere for
# GDAL as the display takes it; skipped when absent.
tiff_cases() {
    local file=../shared/data/geotiff/derived/goes_band1_latlon_raw_bigendian.tif
    if [[ ! -f "$file" ]]; then
        echo "compare_gdalwarp: GeoTIFF cases skipped ($file missing)" >&2
        return 0
    fi
    gdal_translate -q -a_srs "+proj=longlat $sphere" "$file" "$tmp/latlon.tif"
    compare "520x400 latlon tif -> 2000x3200 merc" "$tmp/latlon.tif" "+proj=merc +lon_0=-75 $sphere" 0 -75 \
        2000 3200 5 BM_RemapTiffToMercator2000x3200
    compare "520x400 latlon tif -> 2000x1400 stere" "$tmp/latlon.tif" \
        "+proj=stere +lat_0=90 +lat_ts=60 +lon_0=-100 $sphere" 30 -90 2000 1400 5 BM_RemapTiffToPolarStereo2000x1400
}

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
make_source small 1800 400 35 -95 0.05
compare "1800x400 latlon -> 1000x800 lamb" "$tmp/small.tif" "$lcc" 35 -95 1000 800 2 BM_RemapLatLon1800x400To1000x800
make_source large 5000 3000 40 -100 0.02
compare "5000x3000 latlon -> 2000x2000 lamb" "$tmp/large.tif" "$lcc" 40 -100 2000 2000 2 \
    BM_RemapLatLon5000x3000To2000x2000
tiff_cases
gvar_case
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
