#!/usr/bin/env bash
# Times gdalwarp (Debian gdal-bin: bilinear, one thread) on the same remaps
# that bench_remap times for the satellite display:
#
#   small: an 1800 x 400 latitude/longitude image, 0.05 degrees, centred on
#          35N 95W, onto a 1000 x 800 Lambert grid (true latitudes 25/25,
#          central meridian 95W) of 2 km centred on 35N 95W;
#   large: a 5000 x 3000 latitude/longitude image, 0.02 degrees, centred on
#          40N 100W, onto a 2000 x 2000 grid of the same Lambert projection,
#          2 km, centred on 40N 100W.
#
# Both sides use a sphere of radius 6371.22 km, and the target pixel centres
# coincide (gdalwarp's -te gives pixel edges: centre +- half the size).
# gdalwarp keeps its default approximate transformer (exact every few
# pixels, linear in between, error at most 0.125 pixel), as the display's
# remap navigates exactly every 20 columns.  The source is an uncompressed
# GeoTIFF of random bytes in /tmp.
#
# What is compared: for gdalwarp, the median wall time of 5 runs of the
# whole command ("full"), and the same less the median of 5 runs that warp
# the same input onto a 1 x 1 grid ("net": process start, library set-up
# and opening the input taken out); for the display, the time of
# SAT_remap_image from bench_remap (no file I/O), a Release build.
#
# Usage: bash bench/compare_gdalwarp.sh [build dir, default build/release]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
bench="$build/bench/bench_remap"
for tool in gdalwarp gdal_translate cs2cs; do
    command -v "$tool" > /dev/null || { echo "compare_gdalwarp: $tool not found (apt-get install gdal-bin proj-bin)" >&2; exit 1; }
done
[[ -x "$bench" ]] || { echo "compare_gdalwarp: $bench not built (make build-release)" >&2; exit 1; }

tmp=$(mktemp -d /tmp/zev_gdalwarp.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
sphere="+R=6371220 +no_defs"
lcc="+proj=lcc +lat_1=25 +lat_2=25 +lat_0=25 +lon_0=-95 +x_0=0 +y_0=0 +units=m $sphere"

# median of the numbers on standard input
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# seconds of one run of the command
seconds() {
    local t0 t1
    t0=$(date +%s.%N)
    "$@" > /dev/null
    t1=$(date +%s.%N)
    echo "$t1 - $t0" | bc -l
}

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

# warp name width height centre_lat centre_lon spacing_km: prints full and net
warp() {
    local name=$1 w=$2 h=$3 clat=$4 clon=$5 km=$6
    local cx cy
    read -r cx cy _ < <(echo "$clon $clat" | cs2cs -f %.3f +proj=longlat $sphere +to $lcc)
    local hw hh
    hw=$(echo "$km * 1000 * $w / 2" | bc -l)
    hh=$(echo "$km * 1000 * $h / 2" | bc -l)
    local te=("$(echo "$cx - $hw" | bc -l)" "$(echo "$cy - $hh" | bc -l)" "$(echo "$cx + $hw" | bc -l)" "$(echo "$cy + $hh" | bc -l)")
    local cmd=(gdalwarp -q -overwrite -r bilinear -wo NUM_THREADS=1 -t_srs "$lcc" -te "${te[@]}")
    local full base
    full=$(for _ in 1 2 3 4 5; do seconds "${cmd[@]}" -ts "$w" "$h" "$tmp/$name.tif" "$tmp/$name.out.tif"; done | median)
    base=$(for _ in 1 2 3 4 5; do seconds "${cmd[@]}" -ts 1 1 "$tmp/$name.tif" "$tmp/$name.one.tif"; done | median)
    echo "$full $(echo "$full - $base" | bc -l)"
}

make_source small 1800 400 35 -95 0.05
make_source large 5000 3000 40 -100 0.02
read -r small_full small_net < <(warp small 1000 800 35 -95 2)
read -r large_full large_net < <(warp large 2000 2000 40 -100 2)

# The display's times in milliseconds (real time, Release build).
ours=$("$bench" --benchmark_filter='BM_RemapLatLon.*/20$' --benchmark_format=csv 2> /dev/null |
    awk -F, '/BM_RemapLatLon1800/ { s = $3 } /BM_RemapLatLon5000/ { l = $3 } END { print s, l }')
read -r small_ours large_ours <<< "$ours"

report() {
    local label=$1 full=$2 net=$3 ours=$4
    local fm nm
    fm=$(echo "$full * 1000" | bc -l)
    nm=$(echo "$net * 1000" | bc -l)
    printf '%-34s gdalwarp full %8.1f ms  net %8.1f ms   display %8.1f ms   ratio display/net %5.3f\n' \
        "$label" "$fm" "$nm" "$ours" "$(echo "$ours / $nm" | bc -l)"
}
report "1800x400 latlon -> 1000x800 lamb" "$small_full" "$small_net" "$small_ours"
report "5000x3000 latlon -> 2000x2000 lamb" "$large_full" "$large_net" "$large_ours"

# ---- GVAR: the real GOES-8 image through its own navigation ----
# The GVAR AREA file of the shared data (1800 x 400 pixels, each 4 elements
# by 8 lines of the imager) is handed to gdalwarp as the view it is:
# +proj=geos +lon_0=-75, sweeping along x like the imager, the satellite at
# 42164.365 / 6378.388 equatorial radii of the navigation's ellipsoid
# (a 6378.137 km, b 6356.7533 km); x = scan angle x h, y = elevation x h,
# with the block's nadir bounds (0.224248 rad elevation, 0.24544 rad scan).
# Its pixels are the high bytes of the 2-byte elements, the values the
# display keeps.  Target: 1000 x 800 of the Lambert projection above, 4 km,
# centred on 25N 80W (the image middle), as BM_RemapGvar1800x400To1000x800
# (bench_gvar) has it.
# Uses warp and report of this script; skipped when the file is absent.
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
    local full net ours
    read -r full net < <(warp gvar 1000 800 25 -80 4)
    ours=$("$gbench" --benchmark_filter='BM_RemapGvar.*/20$' --benchmark_format=csv 2> /dev/null |
        awk -F, '/BM_RemapGvar/ { print $3 }')
    report "1800x400 GVAR geos -> 1000x800 lamb" "$full" "$net" "$ours"
}
gvar_case
