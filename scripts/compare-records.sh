#!/usr/bin/env bash
# Reads the same grid files through two or more builds of the package and
# prints, record by record, what differs between the first build (the
# base) and each other one: variable code, level, time, labels, domain,
# values (count, min, max, mean and a hash of every point), the status of
# each read and the messages the library printed; for a record a build
# refuses, the header a header-only read gives.  Then what requests find
# in each file through the calculator (GRD_read_file): the request made of
# the keys each record's own label prints (time, level, variable number),
# and each level word of a table asked for with the time and variable of
# the file's first records: which record each finds, or none, and the
# messages.
#
# The record dumper tools/grd_records.cpp of this tree is compiled against
# each build folder's own headers and libraries, with the compile flags and
# the link line that build used for its "dral" program (CMakeFiles/dral.dir/
# flags.make and link.txt), so the same source reads through each build.
# Each file is read in a process of its own (a crash or a hang of one
# build shows as that file's exit status, "timeout" after TIMEOUT seconds,
# default 300; memory is bounded to 4 GB a process, but for a sanitizer
# build).
#
# The files read:
#   - the shared data folder's grib1/, grib2/ and netcdf/ files and the grid
#     files of damaged/ (the folder: SHARED, default ../shared/data beside
#     this tree or above it), and its netCDF files read with GRIDVAR for each of their
#     variables named below;
#   - the forms made from the shared GFS file by scripts/make-forms.sh in
#     FORMS (default /tmp/forms; made when its list is absent), each line of
#     its forms.list a file and, after a tab, the GRIDVAR to read it with.
# The level words: WORDS, one a line (default scripts/level-words.txt of
# this tree), each asked for with the time and variable of the first record
# of PROBES variables of each file (default 4, those with the most level
# types first).
#
# Output: one line an input ("same", or what differs and in how many
# records and requests), the records and requests that differ with each
# field "base -> other", and a summary; the dumps are kept in OUT (default
# /tmp/compare-records), one folder a build, and the report in
# OUT/report-<base>-<other>.txt.
#
# Usage: bash scripts/compare-records.sh [-o OUT] [-f FORMS] [-s SHARED]
#            [-j JOBS] [-t TIMEOUT] [-l LIST] [-w WORDS] [-p PROBES] [-n]
#            [-q] BUILD_DIR BUILD_DIR...
#        (-q: only the inputs that differ and the summary; -l: read the
#        files of LIST instead, one line a read: an id, the file and the
#        GRIDVAR, tab-separated; -n: records only, no requests)
#        bash scripts/compare-records.sh -d DUMP_A DUMP_B
#        (compares two dumps of grd_records: the record-by-record part)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
out=/tmp/compare-records
forms=/tmp/forms
# The shared data folder: SHARED, else shared/data beside this tree or
# beside a folder above it (a worktree kept in a folder of worktrees).
shared_folder() {
    local up=$here
    for _ in 1 2 3; do
        up=$(dirname "$up")
        [[ -d "$up/shared/data" ]] && { echo "$up/shared/data"; return; }
    done
    echo "$(dirname "$here")/shared/data"
}
shared="${SHARED:-$(shared_folder)}"
jobs=4
timeout_s=${TIMEOUT:-300}
quiet=0
diff_only=0
words="$here/scripts/level-words.txt"
probes=4
ask=1
usage() {
    echo "usage: bash scripts/compare-records.sh [-o OUT] [-f FORMS] [-s SHARED] [-j JOBS] [-t TIMEOUT] [-l LIST] [-w WORDS] [-p PROBES] [-n] [-q] BUILD_DIR BUILD_DIR..." >&2
    echo "       bash scripts/compare-records.sh -d DUMP_A DUMP_B" >&2
    exit 2
}
list=""
while getopts o:f:s:j:t:l:w:p:nqd opt; do
    case $opt in
    o) out=$(realpath -m "$OPTARG") ;;
    f) forms=$(realpath -m "$OPTARG") ;;
    s) shared=$(realpath -m "$OPTARG") ;;
    j) jobs=$OPTARG ;;
    t) timeout_s=$OPTARG ;;
    l) list=$(realpath -m "$OPTARG") ;;
    w) words=$(realpath -m "$OPTARG") ;;
    p) probes=$OPTARG ;;
    n) ask=0 ;;
    q) quiet=1 ;;
    d) diff_only=1 ;;
    *) usage ;;
    esac
done
shift $((OPTIND - 1))

# ---- Record by record: the differences between two dumps ----
# Each dump is made of blocks: a line "file", "open", "info", "rec N",
# "end" or "exit" and the "mess" and "stderr" lines after it.  Blocks are
# matched by their tag (and record number); within a block the tab-separated
# key=value fields are compared one by one and the messages as a list.
# The blocks of the requests ("key" and "word") name the record they found
# by its number; where that differs the record is named by its label too.
# Prints the differing blocks and, last, "RECORDS <records read> <blocks
# that differ> <requests asked> <requests that differ>".
compare_dumps() {
    awk -F '\t' -v quiet="$quiet" '
        # The block of a line: its tag, the record number of "rec" and
        # "key", the probe and the word of "word", and from the second file
        # of a dump on the file number.
        function key(line, nfile,   f, k) {
            split(line, f, "\t")
            k = f[1]
            if (f[1] == "rec" || f[1] == "key") k = f[1] " " f[2]
            if (f[1] == "word") k = "word " f[2] " \"" f[3] "\""
            return nfile > 1 ? "file " nfile ": " k : k
        }
        # What a request found, with the label of the record of that
        # number on that side.
        function found_text(side, k, v,   rk, pre, r) {
            if (v !~ /^[0-9]+$/) return v
            pre = ""
            if (k ~ /^file [0-9]+: /) pre = substr(k, 1, index(k, ": ") + 1)
            rk = pre "rec " v
            if (!((side, rk) in head)) return v
            fields(head[side, rk], r)
            return v " (\"" r["label"] "\")"
        }
        # The header a refused record was read with, when one was.
        function refused_text(arr) {
            if (!("hvar" in arr)) return "no header (" arr["head"] ")"
            return sprintf("header var %s, ltype %s, level %s, time %s, \"%s\"", arr["hvar"], arr["hltype"], arr["hlevel"], arr["htime"], arr["hremade"])
        }
        function load(file, side,   line, k, nfile) {
            nfile = 0
            while ((getline line < file) > 0) {
                if (line ~ /^(mess|stderr)\t/) {
                    if (k != "") msgs[side, k] = msgs[side, k] line "\n"
                    continue
                }
                if (line ~ /^file\t/) ++nfile
                k = key(line, nfile)
                if ((side, k) in head) k = k " (again " ++again[side, k] ")"
                head[side, k] = line
                if (!((k) in seen)) { seen[k] = 1; order[++norder] = k }
            }
            close(file)
        }
        # The value of field `name` in a block line, "(none)" when absent.
        function fields(line, arr,   f, n, i, eq, from) {
            delete arr
            n = split(line, f, "\t")
            nfields = 0
            # The probe and the word of a "word" line are its key, not
            # fields (a word may hold a "=").
            from = f[1] == "word" ? 4 : 2
            for (i = from; i <= n; ++i) {
                eq = index(f[i], "=")
                if (eq == 0) { arr["#" i] = f[i]; names[++nfields] = "#" i; continue }
                arr[substr(f[i], 1, eq - 1)] = substr(f[i], eq + 1)
                names[++nfields] = substr(f[i], 1, eq - 1)
            }
        }
        function msglist(side, k,   s) { s = ((side, k) in msgs) ? msgs[side, k] : ""; return s }
        # A line "CHANGE <tag> <word> <what changed>" for a request that
        # differs, for the summary of all inputs: what it found before and
        # now (a record, nothing), else its messages.
        function change_line(k,   ra, rb, fa2, fb2, tag, word, what, w) {
            fields(head["a", k], ra); fa2 = ra["found"]
            fields(head["b", k], rb); fb2 = rb["found"]
            tag = k; sub(/^file [0-9]+: /, "", tag)
            word = "-"
            if (tag ~ /^word /) { w = tag; sub(/^word [^ ]* /, "", w); word = w; tag = "word" } else tag = "key"
            if (fa2 != "none" && fb2 == "none") what = "a record -> nothing"
            else if (fa2 == "none" && fb2 != "none") what = "nothing -> a record"
            else if (fa2 != fb2) what = "a record -> another record"
            else if (found_text("a", k, fa2) != found_text("b", k, fb2)) what = "the same record, relabelled"
            else what = "messages or status only"
            printf "CHANGE\t%s\t%s\t%s\n", tag, word, what
        }
        BEGIN {
            load(ARGV[1], "a"); load(ARGV[2], "b")
            records = 0; differing = 0; asked = 0; asked_differing = 0
            for (i = 1; i <= norder; ++i) {
                k = order[i]
                ina = ("a", k) in head; inb = ("b", k) in head
                request = k ~ /(^|: )(key|word) /
                if (request) ++asked
                # Records read (by the base, else by the other build).
                if (k ~ /rec [0-9]+$/ && (ina ? head["a", k] : head["b", k]) ~ /\tstatus=0\t/) ++records
                if (!ina || !inb) {
                    line = ina ? head["a", k] : head["b", k]
                    fields(line, fa)
                    if ("var" in fa) line = sprintf("var %s, ltype %s, level %s, time %s, \"%s\", %s, min %s, max %s", fa["var"], fa["ltype"], fa["level"], fa["time"], fa["label"], fa["count"], fa["min"], fa["max"])
                    else gsub(/\t/, " ", line)
                    printf "    %s: only in %s: %s\n", k, ina ? "the base" : "the other", line
                    ++differing
                    if (request) ++asked_differing
                    continue
                }
                text = ""
                if (head["a", k] != head["b", k]) {
                    fields(head["a", k], fa); na = nfields
                    for (j = 1; j <= na; ++j) order_a[j] = names[j]
                    fields(head["b", k], fb); nb = nfields
                    for (j = 1; j <= nb; ++j) order_b[j] = names[j]
                    if (k ~ /rec [0-9]+$/ && ("var" in fa) != ("var" in fb)) {
                        # Read by one build, refused by the other: the
                        # status and the record read, not each field.
                        if (fa["status"] != fb["status"]) text = text sprintf("\n      status: %s -> %s", fa["status"], fb["status"])
                        if (fa["num"] != fb["num"]) text = text sprintf("\n      num: %s -> %s", fa["num"], fb["num"])
                        if ("var" in fa) text = text sprintf("\n      read by the base only: var %s, ltype %s, level %s, time %s, \"%s\"; the other refused it (%s)", fa["var"], fa["ltype"], fa["level"], fa["time"], fa["label"], refused_text(fb))
                        else text = text sprintf("\n      read by the other only: var %s, ltype %s, level %s, time %s, \"%s\", %s, min %s, max %s; the base refused it (%s)", fb["var"], fb["ltype"], fb["level"], fb["time"], fb["label"], fb["count"], fb["min"], fb["max"], refused_text(fa))
                    } else {
                        for (j = 1; j <= na; ++j) {
                            n = order_a[j]
                            vb = (n in fb) ? fb[n] : "(none)"
                            if (fa[n] == vb) continue
                            if (request && n == "found") text = text sprintf("\n      found: %s -> %s", found_text("a", k, fa[n]), found_text("b", k, vb))
                            else text = text sprintf("\n      %s: %s -> %s", n, fa[n], vb)
                        }
                        for (j = 1; j <= nb; ++j) {
                            n = order_b[j]
                            if (!(n in fa)) text = text sprintf("\n      %s: (none) -> %s", n, fb[n])
                        }
                    }
                }
                ma = msglist("a", k); mb = msglist("b", k)
                if (ma != mb) {
                    na = split(ma, la, "\n"); nb = split(mb, lb, "\n")
                    for (j = 1; j < na; ++j) text = text "\n      - " la[j]
                    for (j = 1; j < nb; ++j) text = text "\n      + " lb[j]
                }
                if (text != "") {
                    ++differing
                    if (request) {
                        ++asked_differing
                        change_line(k)
                    }
                    # The record as the base read it, for reference.
                    if (k ~ /rec [0-9]+$/) {
                        fields(head["a", k], fa)
                        summary = ""
                        if ("var" in fa) summary = sprintf(" (base: var %s, ltype %s, level %s, time %s, \"%s\")", fa["var"], fa["ltype"], fa["level"], fa["time"], fa["label"])
                    } else summary = ""
                    printf "    %s%s:%s\n", k, summary, text
                }
            }
            printf "RECORDS %d %d %d %d\n", records, differing, asked, asked_differing
        }' "$1" "$2"
}

if [[ $diff_only == 1 ]]; then
    [[ $# == 2 ]] || usage
    compare_dumps "$1" "$2"
    exit 0
fi
(( $# >= 2 )) || usage
if (( ask )); then
    [[ -f "$words" ]] || { echo "compare-records: no words file $words" >&2; exit 1; }
    [[ $probes =~ ^[0-9]+$ ]] || usage
fi

# ---- The builds ----
builds=() labels=() tools=() sanitized=()
for b in "$@"; do
    b=$(realpath -m "$b")
    [[ -f "$b/CMakeCache.txt" && -f "$b/CMakeFiles/dral.dir/flags.make" && -f "$b/CMakeFiles/dral.dir/link.txt" ]] ||
        { echo "compare-records: $b is no CMake build folder of the package" >&2; exit 1; }
    [[ -f "$b/libzev_gridfile.a" ]] || { echo "compare-records: $b is not built (cmake --build $b)" >&2; exit 1; }
    src=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$b/CMakeCache.txt")
    rev=$(git -C "$src" rev-parse --short HEAD 2> /dev/null || echo tree)
    git -C "$src" diff --quiet HEAD -- src etc 2> /dev/null || rev="$rev+changes"
    builds+=("$b")
    grep -q '^ZEV_SANITIZE:BOOL=ON' "$b/CMakeCache.txt" && sanitized+=(1) || sanitized+=(0)
    labels+=("$(( ${#labels[@]} + 1 ))-$rev")
done
mkdir -p "$out"
for k in "${!builds[@]}"; do
    b=${builds[k]} dir="$out/${labels[k]}"
    rm -rf "$dir"
    mkdir -p "$dir/dumps" "$dir/cwd"
    # The compiler, flags and link line of the build's own program.
    compiler=$(sed -n 's/^# compile CXX with //p' "$b/CMakeFiles/dral.dir/flags.make")
    defines=$(sed -n 's/^CXX_DEFINES = //p' "$b/CMakeFiles/dral.dir/flags.make")
    includes=$(sed -n 's/^CXX_INCLUDES = //p' "$b/CMakeFiles/dral.dir/flags.make")
    flags=$(sed -n 's/^CXX_FLAGS = //p' "$b/CMakeFiles/dral.dir/flags.make")
    link=$(sed -e "s|CMakeFiles/dral.dir/src/core/dral.cpp.o|$dir/grd_records.o|" -e "s|-o dral |-o $dir/grd_records |" \
        "$b/CMakeFiles/dral.dir/link.txt")
    [[ $link == *"$dir/grd_records.o"* && $link == *"-o $dir/grd_records "* ]] ||
        { echo "compare-records: unexpected link line in $b/CMakeFiles/dral.dir/link.txt" >&2; exit 1; }
    eval "$compiler $defines $includes $flags -c '$here/tools/grd_records.cpp' -o '$dir/grd_records.o'" ||
        { echo "compare-records: the dumper does not compile against $b" >&2; exit 1; }
    (cd "$b" && eval "$link") || { echo "compare-records: the dumper does not link against $b" >&2; exit 1; }
    tools+=("$dir/grd_records")
    echo "${labels[k]}: $b" > "$dir/build"
done

# ---- The inputs: id, path, GRIDVAR ----
inputs="$out/inputs.tsv"
: > "$inputs"
if [[ -n "$list" ]]; then
    [[ -f "$list" ]] || { echo "compare-records: no list $list" >&2; exit 1; }
    grep -v '^#' "$list" | grep . > "$inputs" || true
elif [[ -d "$shared" ]]; then
    for sub in grib1 grib2 netcdf; do
        for f in "$shared/$sub"/*; do
            [[ -f "$f" && "$f" != *.xz ]] && printf 'shared/%s/%s\t%s\t\n' "$sub" "$(basename "$f")" "$f" >> "$inputs"
        done
    done
    for f in "$shared"/damaged/*.grib1 "$shared"/damaged/*.grib2 "$shared"/damaged/*.nc; do
        [[ -f "$f" ]] && printf 'shared/damaged/%s\t%s\t\n' "$(basename "$f")" "$f" >> "$inputs"
    done
    # The shared netCDF files read with GRIDVAR, one read for each variable,
    # and one naming no variable.
    while read -r name var; do
        [[ -f "$shared/netcdf/$name" ]] && printf 'shared/netcdf/%s@GRIDVAR=%s\t%s\t%s\n' "$name" "$var" "$shared/netcdf/$name" "$var" >> "$inputs"
    done << 'EOF'
GFS_Global_onedeg_20120515_1200.grib2.nc Temperature_surface
GFS_Global_onedeg_20120515_1200.grib2.nc Cloud_water
GFS_Global_onedeg_20120515_1200.grib2.nc nosuch
GFS_Puerto_Rico_191km_20090729_0000.nc Temperature_isobaric
EOF
else
    echo "compare-records: no shared data folder at $shared: its files are not read" >&2
fi
if [[ -z "$list" ]]; then
    if [[ ! -f "$forms/forms.list" ]]; then
        bash "$here/scripts/make-forms.sh" "$forms" >&2 || { echo "compare-records: the forms could not be made in $forms" >&2; exit 1; }
    fi
    while IFS=$'\t' read -r name var; do
        [[ -z "$name" || "$name" == \#* ]] && continue
        id="forms/$name"
        [[ -n "$var" ]] && id="$id@GRIDVAR=$var"
        printf '%s\t%s\t%s\n' "$id" "$forms/$name" "$var" >> "$inputs"
    done < "$forms/forms.list"
fi

# ---- The dumps: each input through each build, JOBS processes at a time ----
# One dump: the dumper's output, its exit status and its standard error.
dump_one() {
    local tool=$1 cwd=$2 file=$3 var=$4 dump=$5 sanitized=$6 status=0
    local args=()
    [[ -n "$var" ]] && args=(-g "$var")
    (( ask )) && args+=(-k -p "$probes" -w "$words")
    (
        cd "$cwd"
        # The sanitizers reserve their shadow memory as address space.
        [[ $sanitized == 1 ]] || ulimit -v 4000000
        unset GRIDVAR
        exec timeout "$timeout_s" "$tool" "${args[@]}" "$file"
    ) > "$dump" 2> "$dump.err" || status=$?
    [[ $status == 124 ]] && status=timeout
    printf 'exit\tstatus=%s\n' "$status" >> "$dump"
    sed 's/^/stderr\t/' "$dump.err" >> "$dump"
    rm -f "$dump.err"
}
dump_name() { printf '%s' "$1" | tr '/@=' '___'; }
running=0
for k in "${!builds[@]}"; do
    dir="$out/${labels[k]}"
    while IFS=$'\t' read -r id file var; do
        dump_one "${tools[k]}" "$dir/cwd" "$file" "$var" "$dir/dumps/$(dump_name "$id").txt" "${sanitized[k]}" &
        if (( ++running >= jobs )); then
            wait -n
            running=$((running - 1))
        fi
    done < "$inputs"
done
wait

# ---- The comparison: each build against the first ----
status=0
base=${labels[0]}
for k in "${!builds[@]}"; do
    (( k == 0 )) && continue
    other=${labels[k]}
    report="$out/report-$base-$other.txt"
    changes="$out/changes-$base-$other.tsv"
    : > "$changes"
    {
        echo "Records read by $other (${builds[k]}) against the base $base (${builds[0]})"
        differ=() total=0
        while IFS=$'\t' read -r id file var; do
            name=$(dump_name "$id").txt
            result=$(compare_dumps "$out/$base/dumps/$name" "$out/$other/dumps/$name")
            counts=$(tail -n 1 <<< "$result")
            read -r _ records differing asked asked_differing <<< "$counts"
            total=$((total + 1))
            if [[ $differing == 0 ]]; then
                (( quiet )) || echo "$id: same ($records records, $asked requests)"
            else
                differ+=("$id")
                echo "$id: $((differing - asked_differing)) records or steps and $asked_differing of $asked requests differ ($records records read)"
                sed -e '$d' -e '/^CHANGE\t/d' <<< "$result"
                grep $'^CHANGE\t' <<< "$result" >> "$changes" || true
            fi
        done < "$inputs"
        echo
        echo "Summary: $total inputs read by $base and $other, ${#differ[@]} differ"
        for id in "${differ[@]}"; do echo "  $id"; done
        # The requests that differ, over all inputs: each word (the keys of
        # the records together) with what changed and in how many probes.
        if [[ -s "$changes" ]]; then
            echo
            echo "Requests whose answer differs, over all inputs (probes: a file and variable):"
            cut -f 2- "$changes" | sort | uniq -c | sort -k 2,2 -k 3,3 -s |
                awk -F '\t' '{ split($1, c, " "); printf "  %-34s %s: %d\n", c[2] == "key" ? "the keys of the records" : $2, $3, c[1] }'
        fi
    } | tee "$report"
    grep -q ', 0 differ$' "$report" || status=1
done
echo "Dumps in $out; reports in $out/report-*.txt" >&2
exit $status
