#!/usr/bin/env bash
# Runs every benchmark program built under build/release/bench.
set -euo pipefail
cd "$(dirname "$0")/.."
shopt -s nullglob
for b in build/release/bench/bench_*; do
    [[ -x "$b" ]] || continue
    echo "== $b"
    "$b" "$@"
done
