#!/usr/bin/env bash
# Makes <build>/run, the folder a run of dral names as "file_path": links
# to the project's lookup files (etc/: colour table, enhancements, name
# conventions, font list, variable, centre and model lists), the stroke fonts (<build>/fonts) and the map
# outlines (<build>/maps), side by side.  Links are made anew each time, so
# the folder follows the tree and the build.
# Usage: make-run-dir.sh BUILD_DIR
set -euo pipefail
build="${1:?usage: make-run-dir.sh BUILD_DIR}"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "$build" && pwd)"
run="$build/run"
mkdir -p "$run"
find "$run" -maxdepth 1 -type l -delete
for dir in "$root/etc" "$build/fonts" "$build/maps"; do
    if [[ ! -d "$dir" ]]; then
        echo "make-run-dir.sh: missing $dir" >&2
        exit 1
    fi
    for f in "$dir"/*; do
        [[ -f "$f" ]] && ln -sfn "$f" "$run/$(basename "$f")"
    done
done
