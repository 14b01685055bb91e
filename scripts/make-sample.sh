#!/usr/bin/env bash
# Makes the bundled sample images with the generator built in the given
# build folder, into <build>/sample:
#   goes_ir.area              an infrared AREA image with GOES navigation
#   sat/YYMMDDhhmm_ir.img     three frames half an hour apart for looping,
#                             named after the "sat_ir" line of etc/name_conv
#                             (<build>/sample/sat as "sat_path")
# Land and sea come from <build>/maps/cont.map (scripts/make-maps.sh runs
# first).  Files newer than the generator and the map are left alone.
# Usage: make-sample.sh BUILD_DIR
set -euo pipefail
build="${1:?usage: make-sample.sh BUILD_DIR}"
gen="$build/tools/make_goes_sample"
map="$build/maps/cont.map"
out="$build/sample"
if [[ ! -x "$gen" ]]; then
    echo "make-sample.sh: generator not built: $gen" >&2
    exit 1
fi
if [[ ! -f "$map" ]]; then
    echo "make-sample.sh: map file missing: $map (run scripts/make-maps.sh $build)" >&2
    exit 1
fi
target="$out/goes_ir.area"
if [[ -f "$target" && ! "$gen" -nt "$target" && ! "$map" -nt "$target" ]] &&
   compgen -G "$out/sat/*_ir.img" >/dev/null; then
    exit 0
fi
"$gen" "$map" "$out"
