#!/usr/bin/env bash
# Runs a command under an X server of its own: Xvfb on a display number it
# picks itself (-displayfd, safe against other servers starting at the same
# time), stopped again when the command ends (also on failure).  The server
# does not reset when its last client leaves (-noreset): a batch run of dral
# ends in a background process that may close its connection just as the
# next program connects, and a reset would drop that new connection.
# Usage: with-xvfb.sh [-s "Xvfb screen"] command args...
set -euo pipefail
screen="1280x1024x24"
if [[ "${1:-}" == "-s" ]]; then screen="$2"; shift 2; fi
fifo="$(mktemp -u /tmp/xvfb-fd.XXXXXX)"
mkfifo "$fifo"
exec 3<>"$fifo"
rm -f "$fifo"
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset >/dev/null 2>&1 &
xpid=$!
trap 'kill $xpid 2>/dev/null || true; wait $xpid 2>/dev/null || true' EXIT
num=""
if ! read -r -t 20 num <&3 || [[ -z "$num" ]]; then
    echo "with-xvfb.sh: Xvfb did not start" >&2
    exit 1
fi
exec 3<&-
export DISPLAY=":$num"
"$@"
