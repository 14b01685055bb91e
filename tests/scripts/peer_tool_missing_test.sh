#!/usr/bin/env bash
# A test that makes its reference with a peer tool skips when the tool is
# missing, except under `make test` (ZEV_REQUIRE_PEERS=1), where it fails
# naming the tool.  Shown for each tool of the table below hidden in turn:
# a program by a PATH of links to every program of the PATH but that one,
# a Python module by a module of its name on PYTHONPATH that refuses to
# import.  Each row runs the tests that use the tool (only those, to stay
# fast): hidden and required they fail naming it, hidden and not required
# they skip, and (where the row gives a filter for it) with the tool in
# place they pass.
# Then a scan of tests/ for tool probes made outside tests/support/peer_tool.h
# (which is what keeps the rule above true for every test), first shown to
# find each kind of probe in a small fixture.
# Usage: peer_tool_missing_test.sh BUILD_DIR
set -uo pipefail
build="$(cd "${1:?usage: peer_tool_missing_test.sh BUILD_DIR}" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
tests_dir="$(cd "$here/.." && pwd)"
self="$here/$(basename "$0")"
python=/usr/bin/python3  # peer::kPython

# kind tool binary hidden-filter present-filter needs ("-": no run with
# the tool; needs "data": the tests read the shared data folder, and the
# row is passed over, said, where the folder is absent, as they skip then)
cases=(
    "program proj maps_proj_reference_test *ProjReference.ForwardAndInverse/0 *ProjReference.ForwardAndInverse/0 -"
    "program grib_filter gridfile_grib_sparse_fields_test GribSparseFields.* - data"
    "program cdo gridcalc_grd_cf_forms_test CfForms.* - -"
    "program cdo gridfile_grd_cf_calendar_test CfCalendar.EveryCalendarDatedAsCdoDatesIt:CfCalendar.UnitsInAnyCaseAndTheFilesDate - -"
    "program cdo gridcalc_grd_command_test GfsCommand.GribFieldAndGridsOfOtherDomains:GridCommand.ArithmeticOnFieldsNamedByGridvar - data"
    "module contourpy display_cont_labels_test ContLabels.GlobalGridOnARegionalMapIsLabelled ContLabels.GlobalGridOnARegionalMapIsLabelled data"
    "module contourpy display_cont_list_levels_test ContListLevels.LinePlotLabelsAreHeightsOfTheField - data"
)
shared="$(cd "$tests_dir/.." && pwd)/../shared/data"

tmp="$(mktemp -d "${TMPDIR:-/tmp}/peer-missing.XXXXXX")"
trap 'rm -rf "$tmp"' EXIT
fails=0
passed=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

# A folder of links to every program of the PATH but `$1` (the first
# folder of the PATH wins, as in a lookup); its path on stdout.
path_without() {
    local bin="$tmp/path-$1" d
    if [[ ! -d "$bin" ]]; then
        mkdir "$bin"
        IFS=: read -ra dirs <<<"$PATH"
        for d in "${dirs[@]}"; do
            if [[ -d "$d" ]]; then cp -s -n "$d"/* "$bin"/ 2>/dev/null || true; fi
        done
        rm -f "$bin/$1"
    fi
    echo "$bin"
}

# A PYTHONPATH folder whose module `$1` refuses to import; its path on stdout.
python_without() {
    local dir="$tmp/py-$1"
    if [[ ! -d "$dir" ]]; then
        mkdir "$dir"
        echo "raise ImportError('$1 hidden by the test')" >"$dir/$1.py"
    fi
    echo "$dir"
}

for row in "${cases[@]}"; do
    read -r kind tool binary hidden present needs <<<"$row"
    if [[ $needs == data && ! -d "$shared" ]]; then
        echo "SKIP: $binary ($tool hidden): the shared data folder is absent: $shared"
        continue
    fi
    test_bin="$build/$binary"
    if [[ ! -x "$test_bin" ]]; then
        fail "$test_bin not built"; continue
    fi
    # The environment that hides the tool, and the failure that names it.
    if [[ $kind == program ]]; then
        if ! command -v "$tool" >/dev/null; then
            fail "$tool is not installed: nothing to hide"; continue
        fi
        hide=(PATH="$(path_without "$tool")")
        if (export "${hide[@]}" && command -v "$tool" >/dev/null); then
            fail "$tool still on the shortened PATH"; continue
        fi
        named="peer tool not found on the PATH: $tool"
    else
        if ! "$python" -c "import $tool" 2>/dev/null; then
            fail "Python module $tool is not installed: nothing to hide"; continue
        fi
        hide=(PYTHONPATH="$(python_without "$tool")")
        if env "${hide[@]}" "$python" -c "import $tool" 2>/dev/null; then
            fail "Python module $tool still imports"; continue
        fi
        named="peer Python module not found: $tool"
    fi
    what="$binary ($tool hidden)"

    # Required: every test of the filter fails, and names the tool.
    out="$(env "${hide[@]}" ZEV_REQUIRE_PEERS=1 "$test_bin" --gtest_filter="$hidden" 2>&1)"
    status=$?
    if [[ $status -eq 0 ]]; then
        fail "$what: with ZEV_REQUIRE_PEERS=1 the tests passed"
    elif ! grep -qF "$named" <<<"$out"; then
        fail "$what: the failure does not name $tool:"; echo "$out"
    elif grep -q '^\[  PASSED  \] [1-9]\|^\[  SKIPPED \] [1-9]' <<<"$out"; then
        fail "$what: with ZEV_REQUIRE_PEERS=1 some tests did not fail:"; echo "$out"
    else
        passed=$((passed + 1))
    fi
    # Not required: they skip.
    out="$(env "${hide[@]}" ZEV_REQUIRE_PEERS=0 "$test_bin" --gtest_filter="$hidden" 2>&1)"
    status=$?
    if [[ $status -ne 0 ]] || ! grep -q "SKIPPED" <<<"$out"; then
        fail "$what: without ZEV_REQUIRE_PEERS the tests do not skip (status $status):"; echo "$out"
    else
        passed=$((passed + 1))
    fi
    # With the tool in place the test runs and passes.
    if [[ $present != - ]]; then
        out="$(ZEV_REQUIRE_PEERS=1 "$test_bin" --gtest_filter="$present" 2>&1)"
        status=$?
        if [[ $status -ne 0 ]] || grep -q "SKIPPED" <<<"$out"; then
            fail "$binary: with $tool in place the test does not pass (status $status):"; echo "$out"
        else
            passed=$((passed + 1))
        fi
    fi
done

# Tool probes made outside the helper, in the C++ tests and the script
# tests under folder $1: one "file:line: text" a probe.
probes() {
    local root="$1"
    {
        # A program looked for on the PATH or at its place, or run for its
        # usage or version to see whether it is there; a module imported to
        # see whether it is there.
        grep -rnE --include='*.cpp' --include='*.h' \
            -e 'X_OK' \
            -e 'command -v|type -[pP] ' \
            -e "[\"']\s*(which|hash) [A-Za-z]" \
            -e '(access|exists)\s*\([^)]*"/(usr/)?(local/)?s?bin/' \
            -e "-c \\\\?[\"']import [A-Za-z0-9_.]+\\\\?[\"']" \
            -e 'import_module' \
            -e '(system|popen)\s*\(\s*"[A-Za-z0-9_.+-]+ (-h|--help|--version|-V|-v)\b' \
            "$root"
        grep -rnE --include='*.sh' \
            -e '(^|[;&|({!`]|\bif|\bthen|\bdo)\s*(command -v|type -[pP]|which|hash) ' \
            -e "-c \\\\?[\"']import [A-Za-z0-9_.]+\\\\?[\"']" \
            "$root"
        # A skip for a missing tool in a file that neither uses the helper
        # nor includes a header that does: its check is its own.
        local f inc
        while IFS= read -r f; do
            local all="$f"
            while IFS= read -r inc; do
                [[ -f "$(dirname "$f")/$inc" ]] && all+=$'\n'"$(dirname "$f")/$inc"
            done < <(sed -n 's/^#include "\(.*\)"/\1/p' "$f")
            # shellcheck disable=SC2086
            grep -q 'peer::' $all || grep -nHE 'GTEST_SKIP.*(not installed|not available)' "$f"
        done < <(grep -rlE --include='*.cpp' --include='*.h' 'GTEST_SKIP.*(not installed|not available)' "$root")
    } | grep -vF -e "$root/support/peer_tool.h:" -e "$self:" | sort -u
}

# The scan finds each kind of probe in a fixture of one a file ...
fixture="$tmp/fixture"
mkdir -p "$fixture/support"
n=0
while IFS= read -r line; do
    n=$((n + 1))
    case "$line" in
        sh:*) printf '#!/usr/bin/env bash\n%s\n' "${line#sh:}" >"$fixture/probe$n.sh" ;;
        *) printf '#include <unistd.h>\n%s\n' "$line" >"$fixture/probe$n.cpp" ;;
    esac
done <<'EOF'
bool have(const char *t) { return access(t, X_OK) == 0; }
int r = std::system("command -v grib_filter >/dev/null");
FILE *p = popen("which cdo", "r");
bool made = std::system("grib_set -h > /dev/null 2>&1") == 0;
bool pc = fs::exists("/usr/bin/pngcheck");
int m = std::system("/usr/bin/python3 -c 'import contourpy'");
int q = std::system("python3 -c \"import PIL\" 2>/dev/null");
    if (out.empty()) GTEST_SKIP() << "ncdump (netcdf-bin) not installed";
sh:command -v cdo >/dev/null || exit 0
sh:if ! which grib_ls >/dev/null; then exit 0; fi
sh:python3 -c 'import contourpy' || exit 0
EOF
# ... and not the helper's own checks, nor prose and code that only look alike.
cat >"$fixture/support/peer_tool.h" <<'EOF'
inline bool on_path(const std::string &n) { return access(n.c_str(), X_OK) == 0; }
EOF
cat >"$fixture/fine.cpp" <<'EOF'
#include "../support/peer_tool.h"
// The rows (which the reader skips) hash the names; which tool runs is the helper's job.
    if (!peer::tool("cdo")) GTEST_SKIP() << "cdo not installed";
    if (!peer::python_module("contourpy")) GTEST_SKIP() << "contourpy not installed";
    run(PYTHON + " -c \"import sys;from PIL import Image;im=Image.open(sys.argv[1])\"");
    for (int which : {0, 3}) {}
EOF
cat >"$fixture/fine_fixture.h" <<'EOF'
inline bool have_gs() { return peer::tool("gs"); }
EOF
cat >"$fixture/wrapped.cpp" <<'EOF'
#include "fine_fixture.h"
    if (!have_gs()) GTEST_SKIP() << "gs (ghostscript) not installed";
EOF
found="$(probes "$fixture")"
missed=0
for ((k = 1; k <= n; k++)); do
    grep -q "/probe$k\.[a-z]*:" <<<"$found" || { fail "the scan misses the probe of $(ls "$fixture"/probe$k.*)"; missed=1; }
done
if grep -qE '/(fine|wrapped)\.cpp:|/support/' <<<"$found"; then
    fail "the scan takes checks through the helper for probes:"; grep -E '/(fine|wrapped)\.cpp:|/support/' <<<"$found"; missed=1
fi
[[ $missed -eq 0 ]] && passed=$((passed + 1))

# The tests themselves make no probe of their own.
found="$(probes "$tests_dir")"
if [[ -n "$found" ]]; then
    fail "tool probes outside tests/support/peer_tool.h (check with peer::tool or peer::python_module):"
    echo "$found"
else
    passed=$((passed + 1))
fi

echo "$passed passed, $fails failed"
[[ $fails -eq 0 ]]
