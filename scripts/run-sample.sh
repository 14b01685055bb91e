#!/usr/bin/env bash
# What `make run` shows: dral on the bundled sample images (made by
# scripts/make-sample.sh), remapped to a Lambert domain over North America,
# enhanced, with coastlines, borders, latitude/longitude lines, labels and
# the colour bar.
#
# With an X display (DISPLAY set and reachable): the window opens with the
# three-frame sample loop and waits like an interactive run; Return or
# Alt-q in the window ends it.  Without one (or with --batch): dral runs in
# batch under an X server of its own (scripts/with-xvfb.sh) on the single
# sample picture and writes it as a PNG under build/.
# Usage: run-sample.sh [--batch] [BUILD_DIR]   (BUILD_DIR: build/release)
set -euo pipefail
cd "$(dirname "$0")/.."

batch=0
if [[ "${1:-}" == "--batch" ]]; then batch=1; shift; fi
build="${1:-build/release}"
dral="$build/dral"
sample="$build/sample"
run="$build/run"
out="$build/out"

if [[ ! -x "$dral" ]]; then
    echo "run-sample.sh: dral not built: $dral (make build-release)" >&2
    exit 1
fi
if [[ ! -f "$sample/goes_ir.area" ]]; then
    echo "run-sample.sh: sample missing: $sample (scripts/make-sample.sh $build)" >&2
    exit 1
fi
bash scripts/make-run-dir.sh "$build"

# The picture of every run: the domain, maps, enhancement and window size.
common=(-fp "$run" -pd "lamb:25:-95:25:25,38,-96,101,71,0.5,0.5"
        -mf "cont.map:yellow,country.map:yellow,lalo:10:white" -cof ir.enh -ge 800x600)

if ((batch == 0)) && [[ -n "${DISPLAY:-}" ]] && xdpyinfo >/dev/null 2>&1; then
    echo "Showing the three-frame sample loop on $DISPLAY ($sample/sat)."
    echo "Return or Alt-q in the window ends it; Alt-l stops and starts the loop, Alt-g writes GIF files."
    exec "$dral" -de x -me mess -ip "$out" -sp "$sample/sat" -if ir -nh 1,:30 "${common[@]}" \
        -pp bar -la "lr:GOES_IR_loop" 2406151730
fi

mkdir -p "$out"
rm -f "$out/goes_ir.png"
bash scripts/with-xvfb.sh -s 1024x768x24 "$dral" -ba -me mess -ip "$out" -inp area "${common[@]}" \
    -pp "bar,png=goes_ir.png" -la "lr:GOES_IR_remap" "@$sample/goes_ir.area"
if [[ ! -f "$out/goes_ir.png" ]]; then
    echo "run-sample.sh: no picture was written" >&2
    exit 1
fi
if ((batch == 1)); then
    echo "Batch run (--batch): dral ran under an X server of its own."
else
    echo "No X display: dral ran in batch under its own X server."
fi
echo "The sample picture is $(cd "$out" && pwd)/goes_ir.png"
