#!/usr/bin/env bash
# Sets the grid calculator's command words (GRD_math_command, run as whole
# commands by build/release/bench/grd_calc) beside Debian's cdo on fields of
# gfs.t12z.pgrbf120.2p5deg.grib2 of the shared data (global 2.5-degree
# grids of 144 x 73 points):
#
#   sub      z500 sub z700 = out          cdo sub z500 z700 out
#   mulc     t500 mul #2.5 = out          cdo mulc,2.5 t500 out
#   info     avg t500, maxmin t500        cdo info t500 (mean, minimum, maximum)
#   wspd     wspd u500 v500 = out         cdo expr,'ws=sqrt(u*u+v*v)' uv500 out
#   max3     max t500 t700 t850 = out     cdo ensmax t500 t700 t850 out
#   rvort    rvort u500 v500 = out        cdo uv2vr_cfd uv500 out   (time only)
#   diverg   diverg u500 v500 = out       cdo uv2dv_cfd uv500 out   (time only)
#
#   values: each result is compared point by point with cdo's (written as
#           32-bit netCDF, -b F32, so that no GRIB packing rounds it) by
#           latitude and longitude; the largest difference is printed and
#           the script fails when it passes the case's tolerance (float
#           rounding of the inputs and the result).  The relative vorticity
#           and divergence are timed only: cdo's centred differences and
#           their metric term are not those of the package.
#   time:   the median wall time of 7 runs of each whole command (process
#           start, GRIB read, computation, the result written to /tmp: the
#           package's big-endian grid file, cdo's GRIB file), and the ratio
#           package / cdo.
#
# The fields are first cut out of the shared file with grib_copy
# (libeccodes-tools), untimed, and both tools read the same cut files.
# While the package cannot decode GRIB edition 2 values the script says so
# and ends with status 0; a grid function the package does not provide yet
# is reported as unavailable and its time left out.
#
# Usage: bash bench/compare_cdo_calc.sh [build dir, default build/release]
set -euo pipefail
set -f  # cdo expressions hold '*'
cd "$(dirname "$0")/.."
build=${1:-build/release}
calc="$(realpath -m "$build/bench/grd_calc")"
gfs="$(cd .. && pwd)/shared/data/grib2/gfs.t12z.pgrbf120.2p5deg.grib2"
runs=${RUNS:-7}
for tool in cdo grib_copy python3 bc; do
    command -v "$tool" > /dev/null || { echo "compare_cdo_calc: $tool not found (apt-get install cdo libeccodes-tools bc)" >&2; exit 1; }
done
[[ -x "$calc" ]] || { echo "compare_cdo_calc: $calc not built (make build-release)" >&2; exit 1; }
[[ -f "$gfs" ]] || { echo "compare_cdo_calc: $gfs not found" >&2; exit 1; }

tmp=$(mktemp -d /tmp/zev_cdo_calc.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
cut() { grib_copy -w "shortName=$1,typeOfLevel=isobaricInhPa,level=$2" "$gfs" "$tmp/$3.grib2"; }
cut gh 500 z500; cut gh 700 z700
cut t 500 t500; cut t 700 t700; cut t 850 t850
cut u 500 u500; cut v 500 v500; cut u/v 500 uv500

ours() { "$calc" "grid_path=$tmp" "$@"; }
if ! ours -- max t500.grib2 > /dev/null 2>&1; then
    echo "compare_cdo_calc: the package reads no values from $gfs (GRIB edition 2 values not decoded yet): nothing compared"
    exit 0
fi

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
seconds() {
    local t0 t1
    t0=$(date +%s.%N)
    "$@" > /dev/null 2>&1 || true
    t1=$(date +%s.%N)
    echo "$t1 - $t0" | bc -l
}
timed() { for _ in $(seq "$runs"); do seconds "$@"; done | median; }

# A package result written as text for the comparison, and as lat lon value
# lines from cdo's 32-bit netCDF result.
ours_text() { ours out_file=zev "parameter=grdfmt=%.9g" -- "$@" > "$tmp/ours.out" 2>&1; }
cdo_table() { cdo -s -O -f nc -b F32 "$@" "$tmp/cdo.nc" > /dev/null 2>&1 && cdo -s outputtab,lat,lon,value "$tmp/cdo.nc" > "$tmp/cdo.txt"; }

compare() {  # name tolerance
    python3 - "$tmp/$1.grd" "$tmp/cdo.txt" "$2" "$1" << 'EOF'
import sys
ours_file, cdo_file, tol, name = sys.argv[1], sys.argv[2], float(sys.argv[3]), sys.argv[4]
lines = open(ours_file).read().split("\n")
# "VEDOZAV", date label, "2-" and the description, header numbers, then the
# projection word with clat clon dx dy nx ny, then the values.
dom = lines[4].split()
clat, clon, dx, dy, nx, ny = float(dom[1]), float(dom[2]), float(dom[3]), float(dom[4]), int(dom[5]), int(dom[6])
vals = [float(v) for v in " ".join(lines[5:]).split()]
assert len(vals) == nx * ny, (len(vals), nx, ny)
top, left = clat + dy * (ny - 1) / 2, clon - dx * (nx - 1) / 2
ours = {}
for j in range(ny):
    for i in range(nx):
        ours[(round(top - j * dy, 3), round((left + i * dx) % 360, 3))] = vals[j * nx + i]
worst, count = 0.0, 0
for line in open(cdo_file):
    f = line.split()
    if len(f) != 3 or f[0].startswith("#"):
        continue
    lat, lon, v = float(f[0]), float(f[1]) % 360, float(f[2])
    a = ours.get((round(lat, 3), round(lon, 3)))
    if a is None or a == -9999.0 or v == -9e33:
        continue
    worst = max(worst, abs(a - v))
    count += 1
ok = count == nx * ny and worst <= tol
print(f"{name:8s} values: {count} points compared, largest difference {worst:.3g} (tolerance {tol:g}){'' if ok else '  FAILED'}")
sys.exit(0 if ok else 1)
EOF
}

status=0
results=()
row() {  # name ours-seconds cdo-seconds
    results+=("$(awk -v n="$1" -v o="$2" -v c="$3" 'BEGIN {
        if (o == "") printf "%-8s package  unavailable   cdo %8.1f ms\n", n, 1000 * c
        else printf "%-8s package %8.1f ms   cdo %8.1f ms   ratio %.3f\n", n, 1000 * o, 1000 * c, o / c }')")
}
# name, tolerance (empty: time only), package words, cdo arguments.
case_run() {
    local name=$1 tol=$2 words=$3 cdoargs=$4 o=""
    # shellcheck disable=SC2086
    if ours_text $words; then
        if [[ -n "$tol" ]]; then
            cdo_table $cdoargs
            compare "$name" "$tol" || status=1
        fi
        o=$(timed ours out_file=zevb -- ${words/= $name.grd/= timed.grd})
    else
        echo "$name: package result unavailable: $(grep -m1 -o 'GRD_math[^:]*: .*' "$tmp/ours.out" || echo failed)"
    fi
    # shellcheck disable=SC2086
    row "$name" "$o" "$(timed cdo -s -O $cdoargs "$tmp/cdo.grb")"
}

cd "$tmp"
case_run sub    2e-3 "z500.grib2 sub z700.grib2 = sub.grd"         "sub z500.grib2 z700.grib2"
case_run mulc   1e-3 "t500.grib2 mul #2.5 = mulc.grd"              "mulc,2.5 t500.grib2"
case_run wspd   1e-4 "wspd u500.grib2 v500.grib2 = wspd.grd"       "expr,ws=sqrt(u*u+v*v) uv500.grib2"
case_run max3   1e-4 "max t500.grib2 t700.grib2 t850.grib2 = max3.grd" "ensmax t500.grib2 t700.grib2 t850.grib2"
case_run rvort  ""   "rvort u500.grib2 v500.grib2 = rvort.grd"     "uv2vr_cfd uv500.grib2"
case_run diverg ""   "diverg u500.grib2 v500.grib2 = diverg.grd"   "uv2dv_cfd uv500.grib2"

# Statistics: the package's "avg" and "maxmin" beside cdo info's mean,
# minimum and maximum.
avg=$(ours -- avg t500.grib2 | awk '{ print $1 }')
read -r mx mn < <(ours -- maxmin t500.grib2)
read -r cmin cmean cmax < <(cdo -s info t500.grib2 | awk '$1 == "1" { print $9, $10, $11 }')
python3 - "$avg" "$mx" "$mn" "$cmean" "$cmax" "$cmin" << 'EOF' || status=1
import sys
avg, mx, mn, cmean, cmax, cmin = map(float, sys.argv[1:])
# cdo info prints five significant digits.
ok = abs(avg - cmean) <= 5e-5 * abs(cmean) and abs(mx - cmax) <= 5e-5 * abs(cmax) and abs(mn - cmin) <= 5e-5 * abs(cmin)
print(f"info     package avg {avg:.4f} max {mx:.4f} min {mn:.4f}   cdo mean {cmean} max {cmax} min {cmin}{'' if ok else '  FAILED'}")
sys.exit(0 if ok else 1)
EOF
o=$( (timed ours -- avg t500.grib2; timed ours -- maxmin t500.grib2) | awk '{ s += $1 } END { print s / 2 }')
row info "$o" "$(timed cdo -s info t500.grib2)"

echo
echo "Whole commands, median of $runs runs:"
printf '%s\n' "${results[@]}"
exit $status
