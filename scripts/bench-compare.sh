#!/usr/bin/env bash
# Runs the same benchmarks of two or more release builds side by side in
# one run and prints a table: benchmark, the median time of each build
# with its spread (the lowest and highest time of the rounds), and the
# ratio of each later build's median to the first's (the base) with the
# lowest and highest of the rounds' own ratios (in a round the builds run
# one after the other, so its ratio is a pair measured under one load).
# Benchmarks whose spread is over a quarter of their median are listed
# under the table as noisy.
#
# The runs are interleaved: each round runs every benchmark once in every
# build, one process a benchmark and build, the builds in turn and the
# order of the builds turned by one each round, so that a change of the
# machine's load falls on every build alike.  The median is taken over the
# rounds.  A benchmark that failed in a build (State::SkipWithError, or a
# program that crashed) shows "FAILED" and is listed with its message; the
# script then ends with status 1.  "skipped" marks a benchmark whose input
# is not there.  Counters that differ between the builds (the records and
# grid points a read gave, say) are listed under the table.
#
# A BUILD is a release build folder (holding bench/bench_*) or a source
# tree with one in build/release.  A last argument that is no folder is a
# Google Benchmark filter (a regular expression on the benchmark names).
#
# Older trees lack newer benchmarks.  "prepare" makes a worktree of an
# older commit (never committed in), copies this tree's bench programs into
# it and builds those programs there in release against that commit's
# library:
#
#   bash scripts/bench-compare.sh prepare fc6eb80 /work/wt/bench-fc6
#   bash scripts/bench-compare.sh /work/wt/bench-fc6 build/release 'RecordScan|GridFileScan'
#
# Usage: bash scripts/bench-compare.sh [-r ROUNDS] [-t MIN_TIME] [-T real|cpu|real,cpu]
#            [-c CPUS] [-p "PROGRAM..."] [-o OUT] BUILD BUILD [BUILD...] [FILTER]
#        (-r: rounds, default 5; -t: --benchmark_min_time of each run,
#        default 0.5 s; -T: the time compared, wall (real, the default) or
#        processor time (cpu), or both (real,cpu: a table each); -c: the
#        processors every run is pinned to (taskset -c CPUS, "2,3" or
#        "4-5"), default none; -p: the
#        programs, default every bench_*
#        program the builds all have; -o: a folder that keeps every run's
#        JSON, default a temporary one removed afterwards).  The files the
#        benchmarks write go to $ZEV_BENCH_DIR (default the temporary
#        folder) and the shared data are read from $ZEV_SHARED_DATA, so
#        that a run can be made on another file system
#        (scripts/bench-filesystems.sh).
#        bash scripts/bench-compare.sh prepare COMMIT DIR [PROGRAM...]
#        (PROGRAM default: bench_gridfile bench_grib2 bench_grid_search
#        bench_shared_reads bench_grib_grow; JOBS, default 4, the parallel
#        compile jobs)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"

usage() {
    echo "usage: bash scripts/bench-compare.sh [-r ROUNDS] [-t MIN_TIME] [-T real|cpu|real,cpu] [-c CPUS] [-p \"PROGRAM...\"] [-o OUT] BUILD BUILD [BUILD...] [FILTER]" >&2
    echo "       bash scripts/bench-compare.sh prepare COMMIT DIR [PROGRAM...]" >&2
    exit 2
}

# ---- prepare: this tree's bench programs built against an older commit ----
prepare() {
    [[ $# -ge 2 ]] || usage
    local commit=$1 dir=$2
    shift 2
    local programs=("$@")
    [[ ${#programs[@]} -gt 0 ]] || programs=(bench_gridfile bench_grib2 bench_grid_search bench_shared_reads bench_grib_grow)
    local want
    want=$(git -C "$here" rev-parse --verify "$commit^{commit}") || { echo "bench-compare.sh: no commit $commit" >&2; exit 1; }
    if [[ ! -e "$dir" ]]; then
        git -C "$here" worktree add --detach "$dir" "$want"
    fi
    local have
    have=$(git -C "$dir" rev-parse HEAD 2>/dev/null) || { echo "bench-compare.sh: $dir is no git tree" >&2; exit 1; }
    if [[ "$have" != "$want" ]]; then
        echo "bench-compare.sh: $dir holds $(git -C "$dir" rev-parse --short HEAD), not $commit" >&2
        exit 1
    fi
    cp "$here/bench/bench_main.h" "$dir/bench/"
    local p
    for p in "${programs[@]}"; do
        [[ -f "$here/bench/$p.cpp" ]] || { echo "bench-compare.sh: no bench/$p.cpp in $here" >&2; exit 1; }
        cp "$here/bench/$p.cpp" "$dir/bench/"
    done
    local launcher=()
    command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    cmake -S "$dir" -B "$dir/build/release" -DCMAKE_BUILD_TYPE=Release -DZEV_TESTS=OFF "${launcher[@]}" >/dev/null
    cmake --build "$dir/build/release" -j "${JOBS:-4}" --target "${programs[@]}"
    echo "built in $dir/build/release/bench: ${programs[*]} ($(git -C "$dir" rev-parse --short HEAD) with the bench sources of $(git -C "$here" rev-parse --short HEAD))"
}

if [[ "${1:-}" == "prepare" ]]; then
    shift
    prepare "$@"
    exit 0
fi

# ---- compare ----
rounds=5
min_time=0.5
kind=real
programs=""
out=""
cpus=""
while getopts "r:t:T:c:p:o:h" opt; do
    case $opt in
        r) rounds=$OPTARG ;;
        t) min_time=$OPTARG ;;
        T) kind=$OPTARG ;;
        c) cpus=$OPTARG ;;
        p) programs=$OPTARG ;;
        o) out=$OPTARG ;;
        *) usage ;;
    esac
done
shift $((OPTIND - 1))
[[ "$kind" =~ ^(real|cpu)(,(real|cpu))?$ ]] || usage
[[ "$rounds" =~ ^[1-9][0-9]*$ ]] || usage
pin=()
if [[ -n "$cpus" ]]; then
    [[ "$cpus" =~ ^[0-9]+(-[0-9]+)?(,[0-9]+(-[0-9]+)?)*$ ]] || usage
    command -v taskset >/dev/null 2>&1 || { echo "bench-compare.sh: -c needs taskset" >&2; exit 2; }
    taskset -c "$cpus" true || { echo "bench-compare.sh: cannot pin to processors $cpus" >&2; exit 2; }
    pin=(taskset -c "$cpus")
fi

builds=()
filter=""
# A folder whose bench/ holds programs (not sources).
has_programs() {
    local f
    for f in "$1"/bench/bench_*; do [[ -x "$f" && ! -d "$f" && "$f" != *.* ]] && return 0; done
    return 1
}
for a in "$@"; do
    if [[ -d "$a/build/release/bench" ]]; then
        builds+=("$(cd "$a/build/release/bench" && pwd)")
    elif [[ -d "$a/bench" ]] && has_programs "$a"; then
        builds+=("$(cd "$a/bench" && pwd)")
    elif [[ -z "$filter" && "$a" == "${!#}" ]]; then
        filter=$a
    else
        echo "bench-compare.sh: no release build in $a" >&2
        exit 2
    fi
done
[[ ${#builds[@]} -ge 2 ]] || usage

# A build's name: the commit of the tree it was built from (and "+bench"
# when the tree's bench sources differ from that commit's), else its path.
label() {
    local tree
    tree=$(dirname "$(dirname "$(dirname "$1")")")
    local id
    if id=$(git -C "$tree" rev-parse --short HEAD 2>/dev/null); then
        git -C "$tree" diff --quiet HEAD -- bench 2>/dev/null && [[ -z "$(git -C "$tree" ls-files --others --exclude-standard -- bench)" ]] ||
            id="$id+bench"
        echo "$id"
    else
        echo "$1"
    fi
}

# The shared data for programs that take it from the environment.
if [[ -z "${ZEV_SHARED_DATA:-}" ]]; then
    for up in "$(dirname "$here")" "$(dirname "$(dirname "$here")")"; do
        if [[ -d "$up/shared/data" ]]; then
            export ZEV_SHARED_DATA="$up/shared/data"
            break
        fi
    done
fi

if [[ -z "$out" ]]; then
    out=$(mktemp -d /tmp/bench-compare.XXXXXX)
    trap 'rm -rf "$out"' EXIT
fi
mkdir -p "$out"

# The programs every build has.
if [[ -z "$programs" ]]; then
    for p in "${builds[0]}"/bench_*; do
        [[ -x "$p" ]] || continue
        n=$(basename "$p")
        for b in "${builds[@]}"; do [[ -x "$b/$n" ]] || continue 2; done
        programs+="$n "
    done
fi

# The benchmarks: "program<TAB>name", those that every build lists.
: > "$out/list"
for p in $programs; do
    for ((i = 0; i < ${#builds[@]}; i++)); do
        b=${builds[$i]}
        if [[ ! -x "$b/$p" ]]; then
            echo "bench-compare.sh: no $p in ${builds[$i]}" >&2
            exit 2
        fi
        "$b/$p" --benchmark_list_tests=true ${filter:+--benchmark_filter="$filter"} 2>/dev/null | sort > "$out/names.$i" || true
    done
    common=$(cat "$out/names.0")
    for ((i = 1; i < ${#builds[@]}; i++)); do
        common=$(comm -12 <(echo "$common") "$out/names.$i")
    done
    for ((i = 0; i < ${#builds[@]}; i++)); do
        missing=$(comm -23 "$out/names.$i" <(echo "$common") | head -3)
        [[ -n "$missing" ]] && echo "not in every build, left out: $(echo "$missing" | tr '\n' ' ')" >&2
    done
    [[ -n "$common" ]] && echo "$common" | sed "s/^/$p\t/" >> "$out/list"
done
count=$(wc -l < "$out/list")
if [[ "$count" -eq 0 ]]; then
    echo "bench-compare.sh: no benchmark matches${filter:+ $filter}" >&2
    exit 2
fi

echo "$count benchmarks, ${#builds[@]} builds, $rounds rounds, min time ${min_time} s, $kind time${cpus:+, pinned to processors $cpus}; load average: $(cut -d' ' -f1-3 /proc/loadavg)"
fstype() { df --output=fstype "$1" 2>/dev/null | tail -n 1 || echo "?"; }
echo "  files written in ${ZEV_BENCH_DIR:-${TMPDIR:-/tmp}} ($(fstype "${ZEV_BENCH_DIR:-${TMPDIR:-/tmp}}")), shared data in ${ZEV_SHARED_DATA:-?} ($(fstype "${ZEV_SHARED_DATA:-.}"))"
for ((i = 0; i < ${#builds[@]}; i++)); do
    echo "  build $((i + 1)): $(label "${builds[$i]}")  ${builds[$i]}"
done

# One run: the benchmark alone, its JSON kept as round.bench.build.json.
run_one() {
    local r=$1 k=$2 i=$3 p=$4 name=$5
    local re
    re="^$(printf '%s' "$name" | sed 's/[][\.*^$(){}?+|]/\\&/g')\$"
    local f="$out/$r.$k.$i.json"
    ${pin[@]+"${pin[@]}"} "${builds[$i]}/$p" --benchmark_filter="$re" --benchmark_min_time="$min_time" \
        --benchmark_format=json > "$f" 2> "$f.err" || echo "$?" > "$f.status"
}

n=${#builds[@]}
for ((r = 0; r < rounds; r++)); do
    k=0
    while IFS=$'\t' read -r p name; do
        for ((j = 0; j < n; j++)); do
            i=$(((j + r) % n))
            run_one "$r" "$k" "$i" "$p" "$name"
        done
        k=$((k + 1))
    done < "$out/list"
    echo "round $((r + 1)) of $rounds done; load average: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
done

labels=()
for b in "${builds[@]}"; do labels+=("$(label "$b")"); done
python3 - "$out" "$rounds" "$kind" "${labels[@]}" <<'EOF'
import json, os, statistics, sys, textwrap

out, rounds, kinds, labels = sys.argv[1], int(sys.argv[2]), sys.argv[3].split(","), sys.argv[4:]
n = len(labels)
names = [l.rstrip("\n").split("\t") for l in open(os.path.join(out, "list"))]
# Keys of a run that are no counter of what was read.
timing = {"name", "family_index", "per_family_instance_index", "run_name", "run_type", "repetitions",
          "repetition_index", "threads", "iterations", "real_time", "cpu_time", "time_unit",
          "items_per_second", "bytes_per_second"}


def fmt(v, unit):
    return f"{v:.3g} {unit}" if v < 100 else f"{v:.0f} {unit}"


def shown(name):
    # The measuring suffixes Google Benchmark adds, left out of the table.
    while name.endswith(("/real_time", "/process_time")):
        name = name.rsplit("/", 1)[0]
    return name


# Per benchmark and build: the times of each kind, the first failure, the
# skip message, the counters of the first good run.
results = []
for k, (prog, name) in enumerate(names):
    per_build = []
    for i in range(n):
        # real and cpu: the time of each round that ran, by round.
        res = {"real": {}, "cpu": {}, "error": None, "skipped": None, "counters": None, "unit": ""}
        for r in range(rounds):
            f = os.path.join(out, f"{r}.{k}.{i}.json")
            data = None
            try:
                data = json.load(open(f))
            except (OSError, ValueError):
                pass
            runs = [b for b in (data or {}).get("benchmarks", []) if b.get("run_type", "iteration") == "iteration"]
            if not runs:
                st = f + ".status"
                code = open(st).read().strip() if os.path.exists(st) else "0"
                err = []
                if os.path.exists(f + ".err"):
                    err = open(f + ".err", errors="replace").read().strip().splitlines()
                res["error"] = res["error"] or f"exit status {code}" + (f": {err[-1]}" if err else "")
                continue
            b = runs[0]
            if b.get("error_occurred"):
                msg = b.get("error_message", "")
                if msg.startswith("skipped: "):
                    res["skipped"] = msg[len("skipped: "):]
                else:
                    res["error"] = res["error"] or msg
                continue
            res["real"][r] = b["real_time"]
            res["cpu"][r] = b["cpu_time"]
            res["unit"] = b.get("time_unit", "")
            if res["counters"] is None:
                res["counters"] = {key: v for key, v in b.items() if key not in timing}
        per_build.append(res)
    results.append((shown(name), per_build))

def span(values, f):
    return f"{f(min(values))}-{f(max(values))}"


skipped_rows, noisy = [], {}
for kind in kinds:
    rows, skipped_rows = [], []
    for name, per_build in results:
        if all(not r[kind] and not r["error"] for r in per_build):
            why = next((r["skipped"] for r in per_build if r["skipped"]), "no run")
            skipped_rows.append(f"{name}: {why}")
            continue
        cells, medians = [], []
        for i, r in enumerate(per_build):
            if r["error"]:
                cells.append("FAILED")
                medians.append(None)
            elif not r[kind]:
                cells.append("skipped")
                medians.append(None)
            else:
                times = list(r[kind].values())
                m = statistics.median(times)
                medians.append(m)
                cells.append(f"{fmt(m, r['unit'])} ({span(times, lambda v: fmt(v, '').strip())})")
                if m > 0 and (max(times) - min(times)) / m > 0.25 and name not in noisy.setdefault(kind, []):
                    noisy[kind].append(name)
        ratios = []
        for i in range(1, n):
            if not medians[0] or medians[i] is None:
                ratios.append("-")
                continue
            base, other = per_build[0][kind], per_build[i][kind]
            paired = [other[r] / base[r] for r in base if r in other and base[r] > 0]
            ratios.append(f"{medians[i] / medians[0]:.2f}" +
                          (f" ({span(paired, lambda v: f'{v:.2f}')})" if paired else ""))
        rows.append([name] + cells + ratios)
    head = ["benchmark"] + labels + [f"{l} / {labels[0]}" for l in labels[1:]]
    widths = [max(len(str(r[c])) for r in rows + [head]) for c in range(len(head))]

    def line(r):
        return "| " + " | ".join(str(v).ljust(widths[c]) if c == 0 else str(v).rjust(widths[c])
                                 for c, v in enumerate(r)) + " |"

    print(f"\nMedian {'wall' if kind == 'real' else 'processor'} time of {rounds} rounds (in brackets the lowest and "
          f"highest round); ratio of the medians (in brackets the lowest and highest of the rounds' own ratios):\n")
    print(line(head))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows:
        print(line(r))
if any(noisy.values()):
    print("\nNoisy: the rounds of a build spread over more than a quarter of its median")
    for kind in kinds:
        if noisy.get(kind):
            print(textwrap.fill(", ".join(noisy[kind]), width=100,
                                initial_indent=f"  {'wall' if kind == 'real' else 'processor'} time, "
                                               f"{len(noisy[kind])} of {len(results)}: ",
                                subsequent_indent="    "))
if skipped_rows:
    print("\nSkipped in every build:")
    for s in skipped_rows:
        print("  " + s)

notes = []
for name, per_build in results:
    base = per_build[0]["counters"]
    for i in range(1, n):
        other = per_build[i]["counters"]
        if base is not None and other is not None and other != base:
            keys = sorted(key for key in set(base) | set(other) if base.get(key) != other.get(key))
            notes.append(f"{name}: " + ", ".join(f"{key} {base.get(key)} [{labels[0]}] -> {other.get(key)} "
                                                 f"[{labels[i]}]" for key in keys))
if notes:
    print("\nCounters that differ from the first build's:")
    for c in notes:
        print("  " + c)
failures = [f"{name} [{labels[i]}]: {r['error']}" for name, per_build in results
            for i, r in enumerate(per_build) if r["error"]]
if failures:
    print("\nFailed:")
    for f in failures:
        print("  " + f)
sys.exit(1 if failures else 0)
EOF
