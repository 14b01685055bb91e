#!/usr/bin/env bash
# Runs scripts/bench-compare.sh (and, with -s, scripts/bench-syscalls.sh)
# on each of three file systems in turn: the ext4 (or whatever) folder
# given, a tmpfs mounted for the run, and an overlay mount whose lower,
# upper and work folders lie in that folder, as a container's root file
# system is made.  On each, the shared data (grib1/, grib2/, netcdf/) are
# copied there and read from there ($ZEV_SHARED_DATA), and the benchmarks
# write their files there ($ZEV_BENCH_DIR): on the overlay the data lie in
# the lower folder and the files written go to the upper one, as a
# program's own files do in a container.  The mounts and copies are taken
# away at the end, whatever happens.  Mounting needs root; without it only
# the plain folder is run.
#
# Usage: bash scripts/bench-filesystems.sh [-f "ext4 tmpfs overlay"] [-d DIR] [-c CPUS] [-s] [-o RESULTS]
#            [--] [bench-compare options] BUILD BUILD [BUILD...] [FILTER]
#        (-f: the file systems, in the order run, default all three; -d: the
#        folder the copies and mounts are made in, default a new one under
#        /tmp (ext4 on this machine; the table's header names each file
#        system); -c: the processors every run is pinned to, for both
#        scripts; -s: count the system calls a record on each as well;
#        -o: a folder that keeps each file system's tables (FS.txt,
#        FS-syscalls.txt) and the runs' JSON (FS-runs/); the rest goes to
#        bench-compare.sh, for example -r 5 -t 0.2 -T real,cpu)
#
#   bash scripts/bench-filesystems.sh -c 6,7 -s -o /work/bench-results/before -- -r 5 -T real,cpu \
#       -p "bench_gridfile bench_grid_search bench_grib2 bench_shared_reads bench_grib_grow" \
#       /work/wt/bench-fc6 /work/wt/bench-236 build/release
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"

usage() {
    echo "usage: bash scripts/bench-filesystems.sh [-f \"ext4 tmpfs overlay\"] [-d DIR] [-c CPUS] [-s] [-o RESULTS] [--] [bench-compare options] BUILD BUILD [BUILD...] [FILTER]" >&2
    exit 2
}

systems="ext4 tmpfs overlay"
base=""
cpus=""
syscalls=0
results=""
while getopts "f:d:c:so:h" opt; do
    case $opt in
        f) systems=$OPTARG ;;
        d) base=$OPTARG ;;
        c) cpus=$OPTARG ;;
        s) syscalls=1 ;;
        o) results=$OPTARG ;;
        *) usage ;;
    esac
done
shift $((OPTIND - 1))
[[ $# -ge 2 ]] || usage
for fs in $systems; do
    [[ "$fs" =~ ^(ext4|tmpfs|overlay)$ ]] || { echo "bench-filesystems.sh: no file system \"$fs\" (ext4, tmpfs, overlay)" >&2; exit 2; }
    if [[ "$fs" != ext4 && $(id -u) -ne 0 ]]; then
        echo "bench-filesystems.sh: mounting $fs needs root" >&2
        exit 2
    fi
done

# The shared data: the folder ZEV_SHARED_DATA names, else the one beside
# the tree.
data=${ZEV_SHARED_DATA:-}
if [[ -z "$data" ]]; then
    for up in "$(dirname "$here")" "$(dirname "$(dirname "$here")")"; do
        [[ -d "$up/shared/data" ]] && { data="$up/shared/data"; break; }
    done
fi
[[ -n "$data" && -d "$data/grib2" ]] || { echo "bench-filesystems.sh: no shared data folder (ZEV_SHARED_DATA)" >&2; exit 2; }

# The builds among the arguments, for the count of system calls.
builds=()
for a in "$@"; do
    [[ -d "$a/build/release/bench" || -d "$a/bench" ]] && builds+=("$a")
done
[[ ${#builds[@]} -ge 1 ]] || usage

if [[ -n "$base" ]]; then
    mkdir -p "$base"
    base=$(mktemp -d "$(cd "$base" && pwd)/bench-fs.XXXXXX")
else
    base=$(mktemp -d /tmp/bench-fs.XXXXXX)
fi
mounted=()
cleanup() {
    local m status=0
    for m in "${mounted[@]}"; do
        umount "$m" || { echo "bench-filesystems.sh: cannot unmount $m; $base is left" >&2; status=1; }
    done
    [[ $status -eq 0 ]] && rm -rf --one-file-system "$base"
}
trap cleanup EXIT
for sig in INT TERM HUP; do
    trap "echo 'bench-filesystems.sh: ended by SIG$sig' >&2; exit 130" "$sig"
done
[[ -n "$results" ]] && mkdir -p "$results"

# Puts the data in `$1/data` and makes `$1/scratch` for the files written.
fill() {
    mkdir -p "$1/data" "$1/scratch"
    local d
    for d in grib1 grib2 netcdf; do
        [[ -d "$data/$d" ]] && cp -r "$data/$d" "$1/data/"
    done
}

status=0
for fs in $systems; do
    case $fs in
        ext4)
            root="$base/ext4"
            fill "$root"
            ;;
        tmpfs)
            root="$base/tmpfs"
            mkdir -p "$root"
            mount -t tmpfs -o size=2g,mode=0755 tmpfs "$root"
            mounted=("$root" "${mounted[@]}")
            fill "$root"
            ;;
        overlay)
            o="$base/overlay"
            mkdir -p "$o/lower" "$o/upper" "$o/work" "$o/merged"
            fill "$o/lower"
            mount -t overlay overlay -o "lowerdir=$o/lower,upperdir=$o/upper,workdir=$o/work" "$o/merged"
            mounted=("$o/merged" "${mounted[@]}")
            root="$o/merged"
            ;;
    esac
    echo
    echo "=== $fs: $(df --output=fstype "$root" | tail -n 1) at $root"
    keep=()
    [[ -n "$results" ]] && keep=(-o "$results/$fs-runs")
    set +e
    ZEV_SHARED_DATA="$root/data" ZEV_BENCH_DIR="$root/scratch" \
        bash "$here/scripts/bench-compare.sh" ${cpus:+-c "$cpus"} ${keep[@]+"${keep[@]}"} "$@" |
        tee ${results:+"$results/$fs.txt"}
    [[ ${PIPESTATUS[0]} -eq 0 ]] || status=1
    if [[ $syscalls -eq 1 ]]; then
        ZEV_BENCH_DIR="$root/scratch" bash "$here/scripts/bench-syscalls.sh" ${cpus:+-c "$cpus"} "${builds[@]}" |
            tee ${results:+"$results/$fs-syscalls.txt"}
        [[ ${PIPESTATUS[0]} -eq 0 ]] || status=1
    fi
    set -e
done
exit $status
