#!/usr/bin/env bash
# Runs every command block of README.md (the blocks fenced as ```sh) as
# written, from the root of a fresh copy of the project (the files git
# tracks or would add, as a clone of this tree has them) under an X server
# of its own, and checks each: status 0, every file its "# writes:" line
# names present and not empty, and no error line in its output.  The
# set-up block (make run / make test) is what built the tree and is not run
# again.  The copy's build/release is the build named (default
# build/release when dral is built there, else build/test, as after
# `make test`), so the blocks run on the build at hand without building; the
# shared data beside the project is beside the copy too.
# Usage: run-readme.sh [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
if [[ $# -ge 1 ]]; then
    build="$(cd "$1" && pwd)"
elif [[ -x build/release/dral ]]; then
    build="$root/build/release"
else
    build="$root/build/test"
fi
[[ -x "$build/dral" ]] || { echo "run-readme.sh: dral not built in $build (make test or make run)" >&2; exit 1; }

tmp="$(mktemp -d /tmp/zev-readme.XXXXXX)"
trap 'rm -rf "$tmp"' EXIT
copy="$tmp/project"
mkdir -p "$copy/build"
git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do [[ -f "$f" ]] && printf '%s\0' "$f"; done |
    tar --null -T - -cf - | tar -xf - -C "$copy"
[[ -d "$root/../shared" ]] && ln -s "$root/../shared" "$tmp/shared"
ln -s "$build" "$copy/build/release"

# The command blocks, one file each; a program block (```cpp) whose first
# line is "// NAME: ..." is saved as NAME in the copy's root, as the README
# tells the reader to.
awk -v dir="$tmp" -v copy="$copy" '
    /^```sh[ \t]*$/ { n++; file = sprintf("%s/block%02d.sh", dir, n); inblock = 1; next }
    /^```cpp[ \t]*$/ { file = ""; inblock = 2; next }
    /^```/ && inblock { inblock = 0; if (file != "") close(file); next }
    inblock == 2 && file == "" { name = $2; sub(/:$/, "", name); file = copy "/" name }
    inblock { print > file }
' README.md
# A program built against the sanitized libraries of build/test needs the
# sanitizers too (the README says so).
if grep -q '^ZEV_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
    export CXXFLAGS="${CXXFLAGS:-} -fsanitize=address,undefined"
fi
errors='Unable|Invalid|Unknown|not found|Error|error|cannot|No such|not initialized|Sanitizer|runtime error|Segmentation'
pass=0
fail=0
for block in "$tmp"/block*.sh; do
    name="$(basename "$block" .sh)"
    if grep -qE '^make (run|test)\b' "$block"; then
        echo "-- $name: set-up (make run / make test), not run again"
        continue
    fi
    if grep -q '\.\./shared/' "$block" && [[ ! -d "$root/../shared/data" ]]; then
        echo "-- $name: skipped: it reads the shared data, which is not beside the project"
        continue
    fi
    mapfile -t writes < <(sed -n 's/^# writes: *//p' "$block" | tr ' ' '\n' | sed '/^$/d')
    for f in "${writes[@]}"; do rm -f "$copy/$f"; done
    echo "-- $name: $(head -n 1 "$block")"
    status=0
    (cd "$copy" && bash "$root/scripts/with-xvfb.sh" bash -e -o pipefail "$block") > "$tmp/$name.log" 2>&1 || status=$?
    bad=""
    [[ $status -eq 0 ]] || bad="status $status"
    for f in "${writes[@]}"; do
        [[ -s "$copy/$f" ]] || bad="${bad:+$bad; }$f not written"
    done
    if grep -E "$errors" "$tmp/$name.log" > "$tmp/$name.err"; then bad="${bad:+$bad; }error lines"; fi
    if [[ -n "$bad" ]]; then
        echo "FAIL $name: $bad"
        sed 's/^/    /' "$block"
        echo "  output:"
        sed 's/^/    /' "$tmp/$name.log"
        fail=$((fail + 1))
    else
        pass=$((pass + 1))
    fi
done
echo "README blocks: $pass passed, $fail failed"
[[ $fail -eq 0 && $pass -gt 0 ]]
