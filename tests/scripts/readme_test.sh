#!/usr/bin/env bash
# Every command block of README.md runs as written (scripts/run-readme.sh)
# on this build.
# Usage: readme_test.sh BUILD_DIR
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
exec bash "$root/scripts/run-readme.sh" "${1:?usage: readme_test.sh BUILD_DIR}"
