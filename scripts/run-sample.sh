#!/usr/bin/env bash
# What `make run` shows: dral run on the bundled sample.
set -euo pipefail
cd "$(dirname "$0")/.."
./build/release/dral -h
