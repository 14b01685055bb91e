#!/usr/bin/env bash
# Times GDAL (Debian gdal-bin) on the reading work that bench_readers times
# for the satellite display:
#
#   GeoTIFF: `gdal_translate -q -of ENVI` of each GeoTIFF file of the shared
#            data (band 1: the display keeps one byte a pixel) against
#            SAT_read_TIFF of the same file;
#   GINI PNG bodies: the PNG stream after the heading and the 512 header
#            octets, cut out into a .png file, through `gdal_translate -q -of
#            ENVI`, against SAT_read_AWIP of the whole GINI file;
#   remap: `gdalwarp` (bilinear, one thread) of the latitude/longitude
#            GeoTIFF onto 1000 x 800 points of 4 km of the Lambert
#            projection (true latitudes 25/25, central meridian 75W) centred
#            on 20N 75W, against SAT_read_TIFF + SAT_remap_image
#            (BM_ReadRemapLatLonTiff).  gdalwarp keeps its default
#            approximate transformer, as the display's remap navigates
#            exactly every 20 columns.  Both use a sphere of 6371.22 km.
#
# GDAL's time is the median wall time of 5 runs of the whole command, file
# output included ("full"), and the same less the median of 5 runs on a
# 1 x 1 window of the input (-srcwin 0 0 1 1, or -ts 1 1 for gdalwarp:
# "net", process start, library set-up and opening the input taken out);
# the display's is the benchmark's real time per iteration (Release build),
# file input included.  The ratio is display / net; the goal is at most 0.5.
#
# Usage: bash bench/compare_gdal_readers.sh [build dir, default build/release]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
bench="$build/bench/bench_readers"
data=../shared/data
for tool in gdal_translate gdalwarp cs2cs; do
    command -v "$tool" > /dev/null || { echo "compare_gdal_readers: $tool not found (apt-get install gdal-bin proj-bin)" >&2; exit 1; }
done
[[ -x "$bench" ]] || { echo "compare_gdal_readers: $bench not built (make build-release)" >&2; exit 1; }
[[ -d "$data/geotiff" && -d "$data/gini" ]] || { echo "compare_gdal_readers: $data not found" >&2; exit 1; }

tmp=$(mktemp -d /tmp/zev_gdal_readers.XXXXXX)
trap 'rm -rf "$tmp"' EXIT

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# milliseconds of one run of the command
millis() {
    local t0 t1
    t0=$(date +%s.%N)
    "$@" > /dev/null 2>&1
    t1=$(date +%s.%N)
    echo "($t1 - $t0) * 1000" | bc -l
}

gdal_ms() { for _ in 1 2 3 4 5; do millis "$@"; done | median; }

# The display's times: benchmark name -> milliseconds.
declare -A ours
while IFS=, read -r name _ real _; do
    name=${name//\"/}
    ours[$name]=$real
done < <("$bench" --benchmark_format=csv 2> /dev/null | grep '^"')

report() {
    local label=$1 full=$2 base=$3 mine=$4
    local net
    net=$(echo "$full - $base" | bc -l)
    printf '%-44s GDAL full %8.2f ms  net %8.2f ms   display %8.2f ms   ratio display/net %6.3f\n' \
        "$label" "$full" "$net" "$mine" "$(echo "$mine / $net" | bc -l)"
}

tiff_case() {
    local file=$1 bench_name=$2
    local g b
    g=$(gdal_ms gdal_translate -q -b 1 -of ENVI "$data/geotiff/$file" "$tmp/out.raw")
    b=$(gdal_ms gdal_translate -q -b 1 -of ENVI -srcwin 0 0 1 1 "$data/geotiff/$file" "$tmp/one.raw")
    report "GeoTIFF $(basename "$file")" "$g" "$b" "${ours[read_file/$bench_name]}"
}
tiff_case derived/goes_band1_latlon_raw_bigendian.tif tiff_latlon_raw
tiff_case derived/goes_band1_mercator_packbits.tif tiff_mercator_packbits
tiff_case derived/world.byte_packbits_strip.tif tiff_world_packbits
tiff_case RGB.byte.tif tiff_rgb_raw
tiff_case rotated.tif tiff_rotated_packbits

# The PNG body begins after the 21-byte WMO heading line and 512 octets.
png_case() {
    local file=$1 bench_name=$2
    tail -c +534 "$data/gini/$file" > "$tmp/body.png"
    local g b
    g=$(gdal_ms gdal_translate -q -of ENVI "$tmp/body.png" "$tmp/out.raw")
    b=$(gdal_ms gdal_translate -q -of ENVI -srcwin 0 0 1 1 "$tmp/body.png" "$tmp/one.raw")
    report "GINI PNG body $file" "$g" "$b" "${ours[read_file/$bench_name]}"
}
png_case ldm-mcidas_pnggini_TIGF01.gini gini_tigf01_png
png_case ntp_20041206_2154_png.gini gini_ntp_png

sphere="+R=6371220 +no_defs"
lcc="+proj=lcc +lat_1=25 +lat_2=25 +lat_0=25 +lon_0=-75 +x_0=0 +y_0=0 +units=m $sphere"
read -r cx cy _ < <(echo "-75 20" | cs2cs -f %.3f +proj=longlat $sphere +to $lcc)
te=("$(echo "$cx - 2000000" | bc -l)" "$(echo "$cy - 1600000" | bc -l)" "$(echo "$cx + 2000000" | bc -l)" "$(echo "$cy + 1600000" | bc -l)")
gdal_translate -q -a_srs "+proj=longlat $sphere" "$data/geotiff/derived/goes_band1_latlon_raw_bigendian.tif" "$tmp/latlon.tif"
warp=(gdalwarp -q -overwrite -r bilinear -wo NUM_THREADS=1 -t_srs "$lcc" -te "${te[@]}")
g=$(gdal_ms "${warp[@]}" -ts 1000 800 "$tmp/latlon.tif" "$tmp/warp.tif")
b=$(gdal_ms "${warp[@]}" -ts 1 1 "$tmp/latlon.tif" "$tmp/one.tif")
report "latlon GeoTIFF -> 1000x800 lamb (read+remap)" "$g" "$b" "${ours[BM_ReadRemapLatLonTiff]}"
