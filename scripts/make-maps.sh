#!/usr/bin/env bash
# Makes the project's map outline files from GSHHG (Debian gmt-gshhg-low)
# with the converter built in the given build folder, into <build>/maps:
#   cont.map     coastlines and lake shores of the world
#   country.map  national borders of the world
#   zev.map      North America in more detail: coastlines, lakes, national
#                and state or province borders
# with the dataset's copyright and licence notice beside them.  Files newer
# than the converter and the data are left alone.
# Usage: make-maps.sh BUILD_DIR
set -euo pipefail
build="${1:?usage: make-maps.sh BUILD_DIR}"
conv="$build/tools/gshhg2map"
src=/usr/share/gmt-gshhg
notice=/usr/share/doc/gmt-gshhg-low/copyright
out="$build/maps"
if [[ ! -x "$conv" ]]; then
    echo "make-maps.sh: converter not built: $conv" >&2
    exit 1
fi
if [[ ! -d "$src" ]]; then
    echo "make-maps.sh: GSHHG data not installed: $src (package gmt-gshhg-low)" >&2
    exit 1
fi
mkdir -p "$out"

# make_map NAME [converter arguments...]: runs the converter when NAME is
# missing or older than the converter or an input file.
make_map() {
    local name="$1"; shift
    local target="$out/$name"
    if [[ -f "$target" && ! "$conv" -nt "$target" ]]; then
        local stale=0 a
        for a in "$@"; do
            [[ -f "$a" && "$a" -nt "$target" ]] && stale=1
        done
        ((stale)) || return 0
    fi
    "$conv" "$@"
}

make_map cont.map "$out/cont.map" "$src/binned_GSHHS_l.nc" 1,2
make_map country.map "$out/country.map" "$src/binned_border_l.nc" 1
make_map zev.map -b 5,85,-170,-50 "$out/zev.map" \
    "$src/binned_GSHHS_i.nc" 1,2 "$src/binned_border_i.nc" 1,2

{
    echo "The map files in this folder (cont.map, country.map, zev.map) are converted"
    echo "from GSHHG, the Global Self-consistent Hierarchical High-resolution Geography"
    echo "(shorelines and WDB-II borders; Debian package gmt-gshhg-low" \
        "$(dpkg-query -W -f='${Version}' gmt-gshhg-low 2>/dev/null || true)), by tools/gshhg2map."
    echo "GSHHG is distributed under the GNU Lesser General Public License, version 3"
    echo "or later. Its copyright and licence notice follows."
    echo
    cat "$notice"
} > "$out/GSHHG-COPYRIGHT.txt"
