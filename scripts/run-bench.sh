#!/usr/bin/env bash
# Runs every benchmark program built under build/release/bench, from the
# project root, under one X server of its own (a 2100x2100 screen, so that
# bench_gload also times the whole image load into a window).  Arguments go
# to every program (Google Benchmark options).  Every program runs; a
# program ends with status 1 when any of its benchmarks failed (a
# benchmark whose input is absent is skipped, not failed), and the run then
# names those programs and ends with status 1.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ -z "${ZEV_BENCH_XVFB:-}" ]]; then
    ZEV_BENCH_XVFB=1 exec bash scripts/with-xvfb.sh -s 2100x2100x24 bash "$0" "$@"
fi
# The lookup files and stroke fonts of the run folder ("file_path"), for the
# programs that open a window.
[[ -d build/release/run ]] && export zevfile="$PWD/build/release/run"
shopt -s nullglob
failed=()
for b in build/release/bench/bench_*; do
    [[ -x "$b" ]] || continue
    echo "== $b"
    "$b" "$@" || failed+=("$b")
done
if [[ ${#failed[@]} -gt 0 ]]; then
    echo "run-bench.sh: failed: ${failed[*]}" >&2
    exit 1
fi
