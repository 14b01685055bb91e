#!/usr/bin/env bash
# Counts the system calls a record of the grid-file benchmarks make, in
# each of one or more release builds, under `strace -f` (every thread).
# Only the calls inside the timed loops count: the benchmarks mark the
# loop's start and end (bench/bench_main.h, a failing access(2) of
# "/zev-bench-mark/..." that names the records read or written in the
# loop), so writing the files beforehand and the program's start are left
# out.  A record is one record read (its header and then its values) or
# one record appended (BM_RecordGrow: one record read while it grows and
# one appended).  The table gives each build's calls a record; under
# it, the calls a record by name (the commonest first).
#
# Usage: bash scripts/bench-syscalls.sh [-c CPUS] [-t MIN_TIME] [-o OUT] BUILD [BUILD...] [FILTER]
#        (BUILD: a release build folder holding bench/bench_* or a tree with
#        one in build/release; FILTER: a regular expression on the names of
#        the benchmarks below; -c: the processors the runs are pinned to
#        (taskset -c); -t: Google Benchmark's minimum time, default 0.01 s,
#        which under strace is one or two passes; -o: a folder that keeps
#        the traces, default a temporary one removed afterwards).  The
#        files are written in $ZEV_BENCH_DIR, default the temporary folder.
set -euo pipefail

usage() {
    echo "usage: bash scripts/bench-syscalls.sh [-c CPUS] [-t MIN_TIME] [-o OUT] BUILD [BUILD...] [FILTER]" >&2
    exit 2
}

# program<TAB>benchmark: the benchmarks with marks around their loop.
benchmarks="bench_gridfile	BM_RecordScan/records:1000/type:2
bench_gridfile	BM_RecordScan/records:1000/type:3
bench_grid_search	BM_GridFileScan/records:10000/type:2
bench_grid_search	BM_GridFileScan/records:10000/type:3
bench_grib2	BM_Grib2SmallRecords
bench_gridfile	BM_RecordAppend/type:2
bench_gridfile	BM_RecordAppend/type:3
bench_gridfile	BM_RecordGrow/records:1000/type:2
bench_gridfile	BM_RecordGrow/records:1000/type:3"

cpus=""
min_time=0.01
out=""
while getopts "c:t:o:h" opt; do
    case $opt in
        c) cpus=$OPTARG ;;
        t) min_time=$OPTARG ;;
        o) out=$OPTARG ;;
        *) usage ;;
    esac
done
shift $((OPTIND - 1))
command -v strace >/dev/null 2>&1 || { echo "bench-syscalls.sh: strace is not installed" >&2; exit 2; }
pin=()
if [[ -n "$cpus" ]]; then
    [[ "$cpus" =~ ^[0-9]+(-[0-9]+)?(,[0-9]+(-[0-9]+)?)*$ ]] || usage
    taskset -c "$cpus" true || { echo "bench-syscalls.sh: cannot pin to processors $cpus" >&2; exit 2; }
    pin=(taskset -c "$cpus")
fi

builds=()
filter=""
for a in "$@"; do
    if [[ -d "$a/build/release/bench" ]]; then
        builds+=("$(cd "$a/build/release/bench" && pwd)")
    elif [[ -d "$a/bench" ]]; then
        builds+=("$(cd "$a/bench" && pwd)")
    elif [[ -z "$filter" && "$a" == "${!#}" ]]; then
        filter=$a
    else
        echo "bench-syscalls.sh: no release build in $a" >&2
        exit 2
    fi
done
[[ ${#builds[@]} -ge 1 ]] || usage

if [[ -z "$out" ]]; then
    out=$(mktemp -d /tmp/bench-syscalls.XXXXXX)
    trap 'rm -rf "$out"' EXIT
fi
mkdir -p "$out"

# A build's name: the commit of its tree ("+bench" when the tree's bench
# sources differ from the commit's), else its path.
label() {
    local tree id
    tree=$(dirname "$(dirname "$(dirname "$1")")")
    if id=$(git -C "$tree" rev-parse --short HEAD 2>/dev/null); then
        git -C "$tree" diff --quiet HEAD -- bench 2>/dev/null && [[ -z "$(git -C "$tree" ls-files --others --exclude-standard -- bench)" ]] ||
            id="$id+bench"
        echo "$id"
    else
        echo "$1"
    fi
}

echo "system calls a record under strace -f, min time ${min_time} s${cpus:+, pinned to processors $cpus}; files written in ${ZEV_BENCH_DIR:-${TMPDIR:-/tmp}} ($(df --output=fstype "${ZEV_BENCH_DIR:-${TMPDIR:-/tmp}}" | tail -n 1))"
labels=()
for ((i = 0; i < ${#builds[@]}; i++)); do
    labels+=("$(label "${builds[$i]}")")
    echo "  build $((i + 1)): ${labels[$i]}  ${builds[$i]}"
done

: > "$out/list"
k=0
while IFS=$'\t' read -r p name; do
    [[ -n "$filter" && ! "$name" =~ $filter ]] && continue
    for ((i = 0; i < ${#builds[@]}; i++)); do
        f="$out/$k.$i"
        if [[ ! -x "${builds[$i]}/$p" ]]; then
            echo "no program $p" > "$f.err"
            continue
        fi
        re="^$(printf '%s' "$name" | sed 's/[][\.*^$(){}?+|]/\\&/g')\$"
        ${pin[@]+"${pin[@]}"} strace -f -qq -o "$f.trace" "${builds[$i]}/$p" --benchmark_filter="$re" \
            --benchmark_min_time="$min_time" --benchmark_format=json > "$f.json" 2> "$f.err" ||
            echo "exit status $?" >> "$f.err"
    done
    printf '%s\t%s\n' "$p" "$name" >> "$out/list"
    k=$((k + 1))
done <<< "$benchmarks"
[[ $k -gt 0 ]] || { echo "bench-syscalls.sh: no benchmark matches $filter" >&2; exit 2; }

python3 - "$out" "${labels[@]}" <<'EOF'
import collections, json, os, re, sys

out, labels = sys.argv[1], sys.argv[2:]
names = [l.rstrip("\n").split("\t") for l in open(os.path.join(out, "list"))]
begin = re.compile(r'"/zev-bench-mark/begin"')
end = re.compile(r'"/zev-bench-mark/end/(\d+)"')
call = re.compile(r'^\d+\s+([a-z_0-9]+)\(')


def count(base):
    """(calls a record, {name: calls a record}) of one trace, or an error text."""
    try:
        data = json.load(open(base + ".json"))
        runs = [b for b in data.get("benchmarks", []) if b.get("run_type", "iteration") == "iteration"]
    except (OSError, ValueError):
        runs = []
    if not runs or runs[0].get("error_occurred"):
        why = runs[0].get("error_message", "") if runs else ""
        if not why and os.path.exists(base + ".err"):
            lines = open(base + ".err", errors="replace").read().strip().splitlines()
            why = lines[-1] if lines else ""
        return why or "no run"
    inside, units, calls = False, 0, collections.Counter()
    for line in open(base + ".trace", errors="replace"):
        if "resumed>" in line:
            continue  # the second half of a call already counted
        if begin.search(line):
            inside = True
            continue
        m = end.search(line)
        if m:
            inside = False
            units += int(m.group(1))
            continue
        if inside:
            c = call.match(line)
            if c:
                calls[c.group(1)] += 1
    if units == 0:
        return "no marked loop in the trace"
    return sum(calls.values()) / units, {k: v / units for k, v in calls.items()}


table, details = [], []
for k, (prog, name) in enumerate(names):
    row = [name]
    for i, lab in enumerate(labels):
        r = count(os.path.join(out, f"{k}.{i}"))
        if isinstance(r, str):
            row.append("FAILED")
            details.append(f"{name} [{lab}]: {r}")
            continue
        row.append(f"{r[0]:.2f}")
        top = sorted(r[1].items(), key=lambda kv: -kv[1])
        details.append(f"{name} [{lab}]: " + ", ".join(f"{n} {v:.2f}" for n, v in top if v >= 0.005))
    table.append(row)
head = ["benchmark"] + labels
widths = [max(len(r[c]) for r in table + [head]) for c in range(len(head))]


def line(r):
    return "| " + " | ".join(v.ljust(widths[c]) if c == 0 else v.rjust(widths[c]) for c, v in enumerate(r)) + " |"


print("\nSystem calls a record (a record read, header and values, or a record appended):\n")
print(line(head))
print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
for r in table:
    print(line(r))
print("\nBy call, a record:")
for d in details:
    print("  " + d)
sys.exit(1 if any("FAILED" in r for r in table) else 0)
EOF
