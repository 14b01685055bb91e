#!/usr/bin/env bash
# Batch runs of dral as a script sees them: the exit status says whether
# the picture asked for was made.  Runs the README's single picture and
# three-frame loop (status 0, the files written, no error line, no
# "Invalid map domain" on any frame), then runs that fail: an unwritable
# output folder, an invalid domain, an unknown dump word, a missing input
# and a wrong input type (a message, a non-zero status, no picture).  Then
# the package image output (-of) and the outputs that are not made: an
# -of image into a folder that cannot be written, several inputs none of
# which can be read, an existing -of file (kept, said, replaced with
# -pf over), a sequence only listed (not a failure), two images named by
# path (each -of file and dump named by its own date), a run folder
# without the colour table and print or metafile output that cannot be
# created.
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

# --- outputs that are not made ------------------------------------------
# Folders a run cannot write must be unwritable for real: root writes
# everywhere, so as root (CI) those runs drop to user 65534.
as_user=()
unpriv=""
if [[ $(id -u) -eq 0 ]]; then
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    if ! "${as_user[@]}" true 2>/dev/null; then
        unpriv="running as root and setpriv cannot drop to user 65534"
    elif ! "${as_user[@]}" test -x "$dral" -a -r "$sample/goes_ir.area" -a -r "$run/zev.clr"; then
        unpriv="user 65534 cannot run $dral or read the sample and the run folder"
    fi
fi
chmod 755 "$out"
ro="$out/ro"
mkdir -p "$ro"
chmod 555 "$ro"

# dral_in DIR NAME ARGS...: dral_run with DIR as the current folder, as the
# unprivileged user when root.
dral_in() {
    local dir="$1" name="$2"
    shift 2
    (cd "$dir" && "${as_user[@]}" "$dral" "$@") >"$out/$name.log" 2>&1
    status=$?
}

# expect NAME STATUS MESSAGE: the last run ended with STATUS and said MESSAGE.
expect() {
    local name="$1" want="$2" message="$3"
    if [[ $status -ne $want ]]; then fail "$name: status $status, not $want"; cat "$out/$name.log"; return 1; fi
    if ! grep -qF -- "$message" "$out/$name.log"; then
        fail "$name: no message \"$message\""; cat "$out/$name.log"; return 1
    fi
    return 0
}

goes="@$sample/goes_ir.area"   # dated 1800Z 15 JUN 24
f1730="@$sample/sat/2406151730_ir.img"
f1800="@$sample/sat/2406151800_ir.img"

if [[ -n "$unpriv" ]]; then
    echo "SKIP: unwritable folders: $unpriv"
else
    # The -of image cannot be written: said, status 1, nothing in the folder.
    dral_in "$ro" of_unwritable "${base[@]}" -ip "$ro" -inp area -pd "$domain" -of img "$goes"
    if expect of_unwritable 1 "Unable to open: $ro/2406151800.zimg"; then
        if [[ -n "$(ls -A "$ro")" ]]; then fail "of_unwritable: wrote $(ls -A "$ro")"; else pass=$((pass + 1)); fi
    fi

    # Print and metafile output that cannot be created (zev.ps, zev.hpgl and
    # zev.meta in the current folder): the workstation is not opened, 4.
    for dev in ps hpgl meta; do
        dral_in "$ro" "device_$dev" "${base[@]}" -de "$dev" -inp area -pd "$domain" "$goes"
        if expect "device_$dev" 4 "GPH_begin: Error opening workstation"; then
            if [[ -n "$(ls -A "$ro")" ]]; then fail "device_$dev: wrote $(ls -A "$ro")"; else pass=$((pass + 1)); fi
        fi
    done
fi

# Several inputs, none readable, by path or by date: 10 and no picture.
check_failure none_by_path "SAT_read_file: Unable to open file:$out/nope2.area" 10 \
    "${base[@]}" -inp area -pd "$domain" -pp "bar,png=t.png" "@$out/nope1.area" "@$out/nope2.area" "@$out/nope3.area"
check_failure none_by_date "SAT_read_file: Unable to open file:$out/2406151830_ir.img" 10 \
    "${base[@]}" -sp "$out" -if ir -nh 1,:30 -pd "$domain" -pp "bar,gif=loop%i.gif" 2406151730
if [[ $(grep -c "SAT_read_file: Unable to open file" "$out/none_by_date.log") -ne 3 ]]; then
    fail "none_by_date: not one line for each of the three files"; cat "$out/none_by_date.log"
fi

# A sequence only listed (-ou seq) gave what it was asked for: 0.
dral_run listed "${base[@]}" -inp area -ou seq "$f1730" "$f1800"
if expect listed 0 "202406151800"; then
    if ! grep -q "^202406151730$" "$out/listed.log"; then fail "listed: no line for the first file"; cat "$out/listed.log";
    else pass=$((pass + 1)); fi
fi

# Two images named by path: each -of file and each dump carries the date
# of its own image.
dral_run two_paths "${base[@]}" -inp area -pd "$domain" -of img -pp "png=d%Y%m%d%h%n.png" "$f1730" "$f1800"
if expect two_paths 0 "Writing image file: $out/2406151800.zimg"; then
    missing=""
    for f in 2406151730.zimg 2406151800.zimg d202406151730.png d202406151800.png; do
        [[ -s "$out/$f" ]] || missing="$missing $f"
    done
    if [[ -n "$missing" ]]; then fail "two_paths: not written:$missing"; ls "$out"; else pass=$((pass + 1)); fi
fi
rm -f "$out"/*.png "$out"/*.zimg

# An existing -of file is kept in a batch run, and said; -pf over replaces it.
echo keep >"$out/2406151800.zimg"
dral_run of_exists "${base[@]}" -inp area -pd "$domain" -of img "$goes"
if expect of_exists 0 "Image file exists, not written: $out/2406151800.zimg"; then
    if [[ "$(cat "$out/2406151800.zimg")" != keep ]]; then fail "of_exists: the existing file was changed";
    else pass=$((pass + 1)); fi
fi
dral_run of_over "${base[@]}" -inp area -pd "$domain" -of img -pf over "$goes"
if expect of_over 0 "Writing image file: $out/2406151800.zimg"; then
    if [[ "$(head -c 6 "$out/2406151800.zimg")" != ZEVIMG ]]; then fail "of_over: the file was not replaced";
    else pass=$((pass + 1)); fi
fi
rm -f "$out"/*.zimg

# A run folder without the colour table: one message naming the table and
# where it was looked for, status 1, no picture drawn without colours.
noclr="$out/noclr"
mkdir -p "$noclr"
for f in "$run"/*; do [[ "$(basename "$f")" == zev.clr ]] || ln -s "$f" "$noclr/"; done
check_failure no_colour_table "SAT_plot: Unable to read colour table: $noclr/zev.clr" 1 \
    -ba -me mess -fp "$noclr" -ip "$out" -mf "$maps" -cof ir.enh -ge 800x600 \
    -inp area -pd "$domain" -pp "bar,png=t.png" "$goes"
if grep -q "not initialized" "$out/no_colour_table.log"; then
    fail "no_colour_table: drew with colours that do not exist"
fi

echo "$pass passed, $fails failed"
[[ $fails -eq 0 ]]
