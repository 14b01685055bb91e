#!/usr/bin/env bash
# A test that makes its reference with a peer tool skips when the tool is
# missing, except under `make test` (ZEV_REQUIRE_PEERS=1), where it fails
# naming the tool.  Shown with the PROJ reference test and the `proj`
# program hidden from the PATH: a folder of links to every program of the
# PATH but that one.
# Usage: peer_tool_missing_test.sh BUILD_DIR
set -uo pipefail
build="$(cd "${1:?usage: peer_tool_missing_test.sh BUILD_DIR}" && pwd)"
test_bin="$build/maps_proj_reference_test"
tool=proj
filter='*ProjReference.ForwardAndInverse/0'
if [[ ! -x "$test_bin" ]]; then
    echo "FAIL: $test_bin not built"
    exit 1
fi
if ! command -v "$tool" >/dev/null; then
    echo "FAIL: $tool is not installed: nothing to hide"
    exit 1
fi

bin="$(mktemp -d /tmp/peer-path.XXXXXX)"
trap 'rm -rf "$bin"' EXIT
IFS=: read -ra dirs <<<"$PATH"
for d in "${dirs[@]}"; do
    # One link a program (the first folder of the PATH wins, as in a lookup).
    [[ -d "$d" ]] && cp -s -n "$d"/* "$bin"/ 2>/dev/null || true
done
rm -f "$bin/$tool"
if PATH="$bin" command -v "$tool" >/dev/null; then
    echo "FAIL: $tool still on the shortened PATH"
    exit 1
fi

fails=0
# Required: the test fails and names the tool.
out="$(ZEV_REQUIRE_PEERS=1 PATH="$bin" "$test_bin" --gtest_filter="$filter" 2>&1)"
status=$?
if [[ $status -eq 0 ]]; then
    echo "FAIL: with ZEV_REQUIRE_PEERS=1 and $tool hidden the test passed"; fails=1
elif ! grep -q "peer tool not found on the PATH: $tool" <<<"$out"; then
    echo "FAIL: the failure does not name $tool:"; echo "$out"; fails=1
fi
# Not required: the test skips.
out="$(ZEV_REQUIRE_PEERS=0 PATH="$bin" "$test_bin" --gtest_filter="$filter" 2>&1)"
status=$?
if [[ $status -ne 0 ]] || ! grep -q "SKIPPED" <<<"$out"; then
    echo "FAIL: without ZEV_REQUIRE_PEERS the test does not skip (status $status):"; echo "$out"; fails=1
fi
# With the tool on the PATH the test runs and passes.
out="$(ZEV_REQUIRE_PEERS=1 "$test_bin" --gtest_filter="$filter" 2>&1)"
status=$?
if [[ $status -ne 0 ]] || grep -q "SKIPPED" <<<"$out"; then
    echo "FAIL: with $tool on the PATH the test does not pass (status $status):"; echo "$out"; fails=1
fi
[[ $fails -eq 0 ]] && echo "3 passed, 0 failed"
exit $fails
