#!/usr/bin/env bash
# Runs a command with DISPLAY set to a private Xvfb server, started here and stopped
# when the command ends (whatever way it ends). The editor tests need a real X server.
# Usage: scripts/with-xvfb.sh COMMAND [ARGS...]      (exit status: the command's)
# Environment: XVFB_SCREEN (default 2800x1600x24), big enough for the widest editor.
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: $0 COMMAND [ARGS...]" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "$0: Xvfb not found (Debian package xvfb)" >&2; exit 1; }

fifo=$(mktemp -u /tmp/oeq-xvfb.XXXXXX)
mkfifo "$fifo"
# -displayfd: the server picks a free display number itself and writes it to fd 3, so
# parallel runs never race for one.
Xvfb -displayfd 3 -screen 0 "${XVFB_SCREEN:-2800x1600x24}" -nolisten tcp 3>"$fifo" \
  >/dev/null 2>&1 &
xvfb=$!
stop() { kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null || true; rm -f "$fifo"; }
trap stop EXIT
trap 'exit 130' INT TERM
display=""
read -r -t 20 display <"$fifo" || true
if [ -z "$display" ]; then
  echo "$0: Xvfb did not start" >&2
  exit 1
fi
export DISPLAY=":$display"
status=0
"$@" || status=$?
exit $status
