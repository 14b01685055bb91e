#!/usr/bin/env bash
# scripts/compare-records.sh on small netCDF files made with ncgen:
#   - the dumper compiled and linked against the build folder given, and the
#     same build compared with itself: every input "same", "0 differ";
#   - two dumps of files that differ in one record's level, values and label,
#     in a record more and in the messages of a read: each difference named
#     under its record, the record that agrees not named, and the count of
#     records that differ right;
#   - the requests asked of each file: the key of each record finding that
#     record, the level words finding their record or nothing with the
#     message, and a word that finds another record in the other dump named
#     with the labels of both.
# Usage: compare_records_test.sh BUILD_DIR
set -uo pipefail
build="$(cd "${1:?usage: compare_records_test.sh BUILD_DIR}" && pwd)"
root="$(cd "$(dirname "$0")/../.." && pwd)"
tmp="$(mktemp -d "${TMPDIR:-/tmp}/compare-records.XXXXXX")"
trap 'rm -rf "$tmp"' EXIT
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

# VAR (default temp) on 2 by 3 points at the pressures given (Pa), field
# f holding base + 10 * f + the point number.
make_nc() {
    local file=$1 levels=$2 base=$3 var=${4:-temp} n values="" f p
    n=$(tr ',' '\n' <<< "$levels" | grep -c .)
    for ((f = 0; f < n; ++f)); do
        for p in 1 2 3 4 5 6; do values="$values${values:+, }$((base + 10 * f + p))"; done
    done
    cat > "$file.cdl" << EOF
netcdf t {
dimensions:
 time = 1 ;
 plev = $n ;
 lat = 2 ;
 lon = 3 ;
variables:
 double time(time) ;
  time:units = "hours since 2020-06-01" ;
  time:standard_name = "time" ;
 double plev(plev) ;
  plev:units = "Pa" ;
 float lat(lat) ;
  lat:units = "degrees_north" ;
 float lon(lon) ;
  lon:units = "degrees_east" ;
 float $var(time, plev, lat, lon) ;
  $var:units = "K" ;
data:
 time = 6 ;
 plev = $levels ;
 lat = 10, 20 ;
 lon = 0, 10, 20 ;
 $var = $values ;
}
EOF
    ncgen -o "$file" "$file.cdl"
}
mkdir -p "$tmp/a" "$tmp/b" "$tmp/c" "$tmp/d"
make_nc "$tmp/a/t.nc" "85000, 50000" 200
made=$?
if ((made == 127)); then
    # ncgen (netcdf-bin) is not installed: a skip, but a failure under make test.
    if [[ "${ZEV_REQUIRE_PEERS:-0}" == 1 ]]; then
        echo "FAIL: ncgen not installed (netcdf-bin)"
        exit 1
    fi
    echo "SKIP: ncgen not installed"
    exit 0
fi
((made == 0)) || { echo "FAIL: ncgen"; exit 1; }
make_nc "$tmp/b/t.nc" "85000, 70000" 200
make_nc "$tmp/c/t.nc" "85000, 50000, 25000" 200
make_nc "$tmp/d/t.nc" "85000, 50000" 200 zzz

# ---- One build against itself ----
printf 't.nc\t%s\t\nt.nc@GRIDVAR=temp\t%s\ttemp\n' "$tmp/a/t.nc" "$tmp/a/t.nc" > "$tmp/list"
out=$(bash "$root/scripts/compare-records.sh" -l "$tmp/list" -o "$tmp/out" -j 2 "$build" "$build" 2>&1)
status=$?
[[ $status == 0 ]] || fail "a build against itself: status $status: $out"
grep -q '^t.nc: same (2 records, [1-9][0-9]* requests)$' <<< "$out" || fail "t.nc not read as the same 2 records: $out"
grep -q '^t.nc@GRIDVAR=temp: same (2 records, [1-9][0-9]* requests)$' <<< "$out" ||
    fail "the GRIDVAR read not the same 2 records: $out"
grep -q '^Summary: 2 inputs read by .*, 0 differ$' <<< "$out" || fail "summary: $out"
dumper=$(ls "$tmp"/out/1-*/grd_records 2> /dev/null | head -n 1)
[[ -x "$dumper" ]] || { fail "no dumper built in $tmp/out"; echo "$fails failure(s)"; exit 1; }
dump=$(ls "$tmp"/out/1-*/dumps/t.nc.txt)
grep -q $'^rec\t0\tstatus=0\tnum=0\tvar=11\tltype=100\tlevel=850\ttime=6\t' "$dump" ||
    fail "record 0 not dumped as 850 mb temperature at +6: $(head -n 5 "$dump")"
grep -q $'^rec\t1\tstatus=0\t.*\tlabel=500 mb Temperature (K)\t.*\tcount=6/6\tmin=211\tmax=216\tmean=213.5\t' "$dump" ||
    fail "record 1 not dumped with its label and values: $(head -n 5 "$dump")"
# The requests: each record's key finds it; words find their level or
# nothing, with the message.
for line in $'key\t0\trequest=+6hr:850mb:11\tstatus=1\tfound=0' $'key\t1\trequest=+6hr:500mb:11\tstatus=1\tfound=1' \
    $'word\t6hr:11\t850\trequest=+6hr:850:11\tstatus=1\tfound=0' \
    $'word\t6hr:11\t85kPa\trequest=+6hr:85kPa:11\tstatus=1\tfound=0' \
    $'word\t6hr:11\t  p850  \trequest=+6hr:  p850  :11\tstatus=1\tfound=0' \
    $'word\t6hr:11\tp850kPa\trequest=+6hr:p850kPa:11\tstatus=0\tfound=none' \
    $'word\t6hr:11\tp1e3x\trequest=+6hr:p1e3x:11\tstatus=0\tfound=none'; do
    grep -qxF "$line" "$dump" || fail "\"$line\" not in the dump: $(grep -m 3 '^word' "$dump")"
done
grep -A 1 -F $'word\t6hr:11\tp1e3x\t' "$dump" | grep -q 'Level p1e3x has no level code' ||
    fail "the word that names no level is not said to: $(grep -A 2 -F $'\tp1e3x\t' "$dump")"

# ---- Dumps that differ ----
words=(-k -w "$root/scripts/level-words.txt")
(cd "$tmp/a" && "$dumper" "${words[@]}" t.nc > "$tmp/a.txt")
(cd "$tmp/b" && "$dumper" "${words[@]}" t.nc > "$tmp/b.txt")
(cd "$tmp/c" && "$dumper" t.nc > "$tmp/c.txt")
(cd "$tmp/d" && "$dumper" -g zzz t.nc > "$tmp/d_zzz.txt")
(cd "$tmp/d" && "$dumper" t.nc > "$tmp/d.txt")
# Another level, other values and another label in record 1.
diff=$(bash "$root/scripts/compare-records.sh" -d "$tmp/a.txt" "$tmp/b.txt")
grep -qxF '    rec 1 (base: var 11, ltype 100, level 500, time 6, "500 mb Temperature (K)"):' <<< "$diff" ||
    fail "record 1 not named: $diff"
for line in "      level: 500 -> 700" "      label: 500 mb Temperature (K) -> 700 mb Temperature (K)"; do
    grep -qxF "$line" <<< "$diff" || fail "\"$line\" missing: $diff"
done
grep -q '^    rec 0' <<< "$diff" && fail "record 0, the same in both, named: $diff"
grep -q '^      \(min\|max\|mean\|hash\):' <<< "$diff" && fail "values named that are the same: $diff"
# The requests that find another record: named with both labels; the key
# of record 1 is another key; the word 850 is not named.
for line in '    word 6hr:11 "500":' '      found: 1 ("500 mb Temperature (K)") -> none' \
    '    word 6hr:11 "700":' '      found: none -> 1 ("700 mb Temperature (K)")' \
    '      request: +6hr:500mb:11 -> +6hr:700mb:11'; do
    grep -qxF "$line" <<< "$diff" || fail "\"$line\" missing: $diff"
done
grep -q '^    word 6hr:11 "850":' <<< "$diff" && fail "the word 850, the same in both, named: $diff"
read -r _ records differing asked asked_differing <<< "$(tail -n 1 <<< "$diff")"
[[ $records == 2 && $asked -gt 100 && $asked_differing -ge 3 && $((differing - asked_differing)) == 1 ]] ||
    fail "count: $(tail -n 1 <<< "$diff")"
# A record more: read where the base refused it, and one refusal more.
diff=$(bash "$root/scripts/compare-records.sh" -d "$tmp/a.txt" "$tmp/c.txt")
for line in "    rec 2:" "      status: -1 -> 0" "      read by the other only: var 11, ltype 100, level 250, time 6, \"250 mb Temperature (K)\", 6/6, min 221, max 226; the base refused it (no header (-1))" \
    "    rec 4: only in the other: rec 4 status=-1 num=4 head=-1"; do
    grep -qxF "$line" <<< "$diff" || fail "\"$line\" missing: $diff"
done
# A file read with GRIDVAR and refused, with a message, without it.
diff=$(bash "$root/scripts/compare-records.sh" -d "$tmp/d_zzz.txt" "$tmp/d.txt")
grep -qxF '      gridvar: zzz -> -' <<< "$diff" || fail "the GRIDVAR not named: $diff"
grep -q '^      + mess.*GRIDVAR=<name> chooses the one to read' <<< "$diff" || fail "the new message not named: $diff"
grep -qxF '    rec 0: only in the base: var 0, ltype 100, level 850, time 6, "850 mb zzz (K)", 6/6, min 201, max 206' <<< "$diff" ||
    fail "the record no longer read not named: $diff"

if ((fails)); then
    echo "$fails failure(s)"
    exit 1
fi
echo "compare-records: all checks passed"
