#!/usr/bin/env bash
# Batch runs of dral as a script sees them: the exit status says whether
# the picture asked for was made.  Runs the README's single picture and
# three-frame loop (status 0, the files written, no error line, no
# "Invalid map domain" on any frame), then runs that fail: an unwritable
# output folder, an invalid domain, an unknown dump word, a missing input
# and a wrong input type (a message, a non-zero status, no picture).
# Runs under an X server of its own (scripts/with-xvfb.sh).
# Usage: dral_batch_test.sh BUILD_DIR
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:?usage: dral_batch_test.sh BUILD_DIR}" && pwd)"
if [[ "${ZEV_INNER_XVFB:-}" != 1 ]]; then
    ZEV_INNER_XVFB=1 exec bash "$root/scripts/with-xvfb.sh" -s 1024x768x24 bash "$0" "$build"
fi

dral="$build/dral"
run="$build/run"
sample="$build/sample"
out="$(mktemp -d /tmp/dral-batch.XXXXXX)"
trap 'rm -rf "$out"' EXIT
fails=0
pass=0

domain="lamb:25:-95:25:25,38,-96,101,71,0.5,0.5"
maps="cont.map:yellow,country.map:yellow,lalo:10:white"
# The batch picture of the README, with the changes of each case.
base=(-ba -me mess -fp "$run" -ip "$out" -mf "$maps" -cof ir.enh -ge 800x600)

# Lines a good run must not print.
errors='Unable|Invalid|Unknown|not found|Error|error|cannot|No such|not initialized'

fail() {
    echo "FAIL: $*"
    fails=$((fails + 1))
}

# dral_run NAME ARGS...: runs dral in $out, output in $out/NAME.log, status in $status.
dral_run() {
    local name="$1"
    shift
    (cd "$out" && "$dral" "$@") >"$out/$name.log" 2>&1
    status=$?
}

pictures() { find "$out" -maxdepth 1 \( -name '*.png' -o -name '*.gif' -o -name '*.xwd' \) | sort; }

# --- runs that succeed -------------------------------------------------
dral_run single "${base[@]}" -inp area -pd "$domain" -pp "bar,png=goes_ir.png" -la "lr:GOES_IR_remap" \
    "@$sample/goes_ir.area"
if [[ $status -ne 0 ]]; then fail "single picture: status $status"; cat "$out/single.log";
elif [[ ! -s "$out/goes_ir.png" ]]; then fail "single picture: no goes_ir.png";
elif grep -E "$errors" "$out/single.log"; then fail "single picture: error line";
else pass=$((pass + 1)); fi
rm -f "$out"/*.png

dral_run loop "${base[@]}" -sp "$sample/sat" -if ir -nh 1,:30 -pd "$domain" -pp "bar,gif=loop%i.gif" 2406151730
wrote=$(grep -c "Wrote GIF file" "$out/loop.log")
if [[ $status -ne 0 ]]; then fail "loop: status $status"; cat "$out/loop.log";
elif [[ ! -s "$out/loop00.gif" || ! -s "$out/loop01.gif" || ! -s "$out/loop02.gif" || $wrote -ne 3 ]]; then
    fail "loop: not three GIF files"; cat "$out/loop.log"
elif grep "Invalid map domain" "$out/loop.log"; then fail "loop: a frame reports an invalid map domain";
elif grep -E "$errors" "$out/loop.log"; then fail "loop: error line";
else pass=$((pass + 1)); fi
rm -f "$out"/*.gif

# --- runs that cannot make their picture -------------------------------
# NAME|EXPECTED MESSAGE|EXPECTED STATUS (empty: any non-zero)|ARGS (one a line)
check_failure() {
    local name="$1" message="$2" want="$3"
    shift 3
    dral_run "$name" "$@"
    local pics
    pics="$(pictures)"
    if [[ $status -eq 0 ]]; then fail "$name: status 0"; cat "$out/$name.log"; return; fi
    if [[ -n "$want" && $status -ne $want ]]; then fail "$name: status $status, not $want"; cat "$out/$name.log"; return; fi
    if ! grep -qF -- "$message" "$out/$name.log"; then
        fail "$name: no message \"$message\""; cat "$out/$name.log"; return
    fi
    if [[ -n "$pics" ]]; then fail "$name: wrote $pics"; rm -f $pics; return; fi
    pass=$((pass + 1))
}

check_failure unwritable "PLT_dump: Unable to write PNG file: /proc/nope/t.png" 1 \
    "${base[@]}" -ip /proc/nope -inp area -pd "$domain" -pp "bar,png=t.png" "@$sample/goes_ir.area"
check_failure domain "MAP_domain: Invalid map domain: clat 138" 43 \
    "${base[@]}" -inp area -pd "lamb:25:-95:25:25,138,-96,101,71,0.5,0.5" -pp "bar,png=t.png" \
    "@$sample/goes_ir.area"
check_failure domain_loop "MAP_domain: Invalid map domain: clat 138" 43 \
    "${base[@]}" -sp "$sample/sat" -if ir -nh 1,:30 -pd "lamb:25:-95:25:25,138,-96,101,71,0.5,0.5" \
    -pp "bar,gif=loop%i.gif" 2406151730
check_failure dump_word "SAT_plot_param: Unknown plot parameter: pgn=t.png" 1 \
    "${base[@]}" -inp area -pd "$domain" -pp "bar,pgn=t.png" "@$sample/goes_ir.area"
check_failure missing "SAT_read_file: Unable to open file" 10 \
    "${base[@]}" -inp area -pd "$domain" -pp "bar,png=t.png" "@$out/nope.area"
check_failure wrong_type "IMG_read_zev: Invalid image type" 10 \
    "${base[@]}" -inp img -pd "$domain" -pp "bar,png=t.png" "@$sample/goes_ir.area"

echo "$pass passed, $fails failed"
[[ $fails -eq 0 ]]
