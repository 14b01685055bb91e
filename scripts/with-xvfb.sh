#!/usr/bin/env bash
# Runs a command under an X server of its own: Xvfb on the first free display
# number, stopped again when the command ends (also on failure).
# Usage: with-xvfb.sh [-s "Xvfb screen args"] command args...
set -euo pipefail
screen="1280x1024x24"
if [[ "${1:-}" == "-s" ]]; then screen="$2"; shift 2; fi
num=90
while [[ -e /tmp/.X${num}-lock || -e /tmp/.X11-unix/X${num} ]]; do num=$((num + 1)); done
Xvfb ":$num" -screen 0 "$screen" -nolisten tcp >/dev/null 2>&1 &
xpid=$!
trap 'kill $xpid 2>/dev/null || true; wait $xpid 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
    [[ -e /tmp/.X11-unix/X${num} ]] && break
    sleep 0.05
done
export DISPLAY=":$num"
"$@"
