#!/usr/bin/env bash
# Reads every record of a GRIB edition 1 file with values and times it
# against ecCodes (Debian libeccodes-tools):
#
#   ours:    build/release/bench/grib_stats FILE...  (GRD_read of every
#            record; count, min, max and mean of the points with a value)
#   ecCodes: grib_ls -p min,max,average FILE...
#
# The records' min, max and mean are compared first: they must agree within
# the packing's precision (2^E * 10^-D of each record, from grib_get) plus
# the six digits grib_ls prints.  Then both whole commands (process start
# included, output to /dev/null) are timed on the file given PASSES times
# over (default 20, so that the work and not the start of the process is
# measured; the package's programs link the netCDF library and its HDF5
# and network libraries, whose loading takes about 0.1 s of processor time
# at every start), as the median of 7 runs of wall time and of processor
# time (user + system).  With PASSES=1 the single pass is timed.  The file
# defaults to the ERA5 sample of the shared data folder (160 records of
# 120 x 61).
#
# Usage: [PASSES=n] bash bench/compare_eccodes.sh [GRIB file] [build dir, default build/release]
set -euo pipefail
cd "$(dirname "$0")/.."
file=${1:-$(cd .. && pwd)/shared/data/grib1/era5-levels-members.grib}
build=${2:-build/release}
stats="$build/bench/grib_stats"
[[ -x "$stats" ]] || { echo "compare_eccodes: $stats not built (make build-release)" >&2; exit 1; }
command -v grib_ls > /dev/null || { echo "compare_eccodes: grib_ls not found (apt-get install libeccodes-tools)" >&2; exit 1; }
[[ -x /usr/bin/time ]] || { echo "compare_eccodes: /usr/bin/time not found (apt-get install time)" >&2; exit 1; }
[[ -f "$file" ]] || { echo "compare_eccodes: $file not found" >&2; exit 1; }

tmp=$(mktemp -d /tmp/zev_eccodes.XXXXXX)
trap 'rm -rf "$tmp"' EXIT

# ---- Agreement ----
"$stats" "$file" | awk '{ print $7, $8, $9 }' > "$tmp/ours"
grib_ls -p min,max,average "$file" | awk 'NF == 3 && $1 + 0 == $1 && $3 + 0 == $3 { print }' > "$tmp/eccodes"
grib_get -p binaryScaleFactor,decimalScaleFactor "$file" > "$tmp/scale"
paste -d ' ' "$tmp/ours" "$tmp/eccodes" "$tmp/scale" > "$tmp/both"
ours_n=$(wc -l < "$tmp/ours")
eccodes_n=$(wc -l < "$tmp/eccodes")
if [[ $ours_n != "$eccodes_n" ]]; then
    echo "records: grib_stats $ours_n, grib_ls $eccodes_n: they differ" >&2
    exit 1
fi
bad=$(awk '
    function abs(v) { return v < 0 ? -v : v }
    {
        step = 2 ^ $7 * 10 ^ (-$8)
        for (i = 1; i <= 3; ++i) {
            tol = step / 2 + 1e-5 * abs($(i + 3)) + 1e-9
            if (abs($i - $(i + 3)) > tol) {
                printf "record %d, %s: ours %s, ecCodes %s\n", NR - 1, (i == 1 ? "min" : i == 2 ? "max" : "mean"), $i, $(i + 3) > "/dev/stderr"
                ++bad
            }
        }
    }
    END { print bad + 0 }' "$tmp/both")
echo "$(basename "$file"): $ours_n records, min, max and mean agree with ecCodes in $((ours_n * 3 - bad)) of $((ours_n * 3))"
[[ $bad == 0 ]] || exit 1

# ---- Time ----
passes=${PASSES:-20}
files=()
for ((i = 0; i < passes; ++i)); do files+=("$file"); done
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# Wall and processor seconds of one run, blank-separated.
run_times() {
    /usr/bin/time -o "$tmp/time" -f "%e %U %S" "$@" > /dev/null 2>&1 || true
    awk '{ print $1, $2 + $3 }' "$tmp/time"
}
timed() {
    for _ in 1 2 3 4 5 6 7; do run_times "$@"; done > "$tmp/runs"
    echo "$(awk '{ print $1 }' "$tmp/runs" | median) $(awk '{ print $2 }' "$tmp/runs" | median)"
}
ms() { printf '%.1f' "$(echo "$1 * 1000" | bc -l)"; }

read -r ours_wall ours_cpu <<< "$(timed "$stats" "${files[@]}")"
read -r their_wall their_cpu <<< "$(timed grib_ls -p min,max,average "${files[@]}")"
echo "$passes pass(es) over $(basename "$file"), median of 7 runs:   wall        processor"
printf '  grib_stats                      %9s ms %9s ms\n' "$(ms "$ours_wall")" "$(ms "$ours_cpu")"
printf '  grib_ls -p min,max,average      %9s ms %9s ms\n' "$(ms "$their_wall")" "$(ms "$their_cpu")"
printf '  ratio grib_stats / grib_ls      %9.2f    %9.2f\n' "$(echo "$ours_wall / $their_wall" | bc -l)" \
    "$(echo "$ours_cpu / $their_cpu" | bc -l)"
