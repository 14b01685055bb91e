#!/usr/bin/env bash
# Times the reference decoders on the JPEG data fields of the derived LRIT
# files of the shared data and sets them beside bench_lrit:
#
#   8-bit field:  djpeg -pnm (libjpeg-turbo-progs) against BM_LritJpeg8, and
#                 our sequential decoder (BM_Jpeg8Own) against libjpeg-turbo
#                 through the same row interface (BM_Jpeg8Libjpeg);
#   12-bit field: gdal_translate -of ENVI (gdal-bin) against BM_LritJpeg12.
#
# Each command's time is the median wall time of 7 runs of the whole
# command (process start included); the fields are cut from the files
# after their 9739-byte header into /tmp first.
#
# Usage: bash bench/compare_jpeg.sh [build dir, default build/release]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
bench="$build/bench/bench_lrit"
data=../shared/data/lrit/derived
for tool in djpeg gdal_translate bc; do
    command -v "$tool" > /dev/null || { echo "compare_jpeg: $tool not found" >&2; exit 1; }
done
[[ -x "$bench" ]] || { echo "compare_jpeg: $bench not built (make build-release)" >&2; exit 1; }
[[ -f "$data/MTSAT1R_IR1_seg3_jpeg8.lrit" ]] || { echo "compare_jpeg: no LRIT files in $data" >&2; exit 1; }

tmp=$(mktemp -d /tmp/zev_jpeg.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
tail -c +9740 "$data/MTSAT1R_IR1_seg3_jpeg8.lrit" > "$tmp/f8.jpg"
tail -c +9740 "$data/MTSAT1R_IR1_seg3_jpeg12.lrit" > "$tmp/f12.jpg"

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
seconds() {
    local t0 t1
    t0=$(date +%s.%N)
    "$@" > /dev/null 2>&1
    t1=$(date +%s.%N)
    echo "$t1 - $t0" | bc -l
}
med7() { for _ in 1 2 3 4 5 6 7; do seconds "$@"; done | median; }

djpeg_s=$(med7 djpeg -pnm -outfile "$tmp/o.pgm" "$tmp/f8.jpg")
gdal_s=$(med7 gdal_translate -q -of ENVI "$tmp/f12.jpg" "$tmp/o.raw")

"$bench" --benchmark_format=csv --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2> /dev/null \
    | awk -F, '/_median"?,/ { gsub(/"/, "", $1); sub(/_median/, "", $1); print $1, $3, $5 }' > "$tmp/bench.txt"
ms() { awk -v n="$1" '$1 == n { t = $2; if ($3 == "ns") t /= 1e6; else if ($3 == "us") t /= 1e3; else if ($3 == "s") t *= 1e3; print t }' "$tmp/bench.txt"; }

lrit8=$(ms BM_LritJpeg8)
lrit12=$(ms BM_LritJpeg12)
lib8=$(ms BM_Jpeg8Libjpeg)
own8=$(ms BM_Jpeg8Own)
djpeg_ms=$(echo "$djpeg_s * 1000" | bc -l)
gdal_ms=$(echo "$gdal_s * 1000" | bc -l)
printf 'djpeg 8-bit field:            %8.2f ms\n' "$djpeg_ms"
printf 'LRIT read, 8-bit JPEG:        %8.2f ms   (%.2f of djpeg)\n' "$lrit8" "$(echo "$lrit8 / $djpeg_ms" | bc -l)"
printf 'gdal_translate 12-bit field:  %8.2f ms\n' "$gdal_ms"
printf 'LRIT read, 12-bit JPEG:       %8.2f ms   (%.2f of gdal_translate, goal <= 0.5)\n' "$lrit12" "$(echo "$lrit12 / $gdal_ms" | bc -l)"
printf 'libjpeg-turbo, 8-bit field:   %8.2f ms\n' "$lib8"
printf 'own decoder, 8-bit field:     %8.2f ms   (%.2f of libjpeg-turbo, goal <= 2)\n' "$own8" "$(echo "$own8 / $lib8" | bc -l)"
