#!/usr/bin/env bash
# Lets a real host's code load the plugin: qtractor's CLAP scanner reads "CLAP:PATH"
# lines on standard input, loads each .clap, creates and initialises the plugin,
# reads its ports and parameters and prints one line per plugin:
#   CLAP|name|audio in:out|midi in:out|params in:out|flags|path|index|id
# The line must show the name, a stereo pair of audio ports, no MIDI and the
# seventeen parameters (the faceplate's sixteen and the host's bypass). qtractor pulls in Qt, so it is installed only here (with
# scripts/install-deps.sh --with-qtractor) and this check is not part of CI.
# Usage: scripts/qtractor-scan.sh [path/to/OrvelEQ.clap]   (default: build/shell/OrvelEQ.clap)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
plugin=$(realpath "${1:-"$here/build/shell/OrvelEQ.clap"}")
[ -f "$plugin" ] || { echo "no plugin at $plugin (build it first)" >&2; exit 2; }

if [ "$(dpkg-query -W -f='${Status}' qtractor 2>/dev/null || true)" != "install ok installed" ]; then
  bash "$here/scripts/install-deps.sh" --with-qtractor
fi
scanner=$(dpkg -L qtractor | grep '/qtractor_plugin_scan$' | sed -n 1p)
[ -x "$scanner" ] || { echo "qtractor_plugin_scan not found in the qtractor package" >&2; exit 2; }

line=$(printf 'CLAP:%s\n' "$plugin" | QT_QPA_PLATFORM=offscreen timeout 60 "$scanner" 2>/dev/null | grep '^CLAP|' || true)
echo "$line"
expected="CLAP|Orvel EQ (after brannic-audio BL340)|2:2|0:0|18:0|"
case "$line" in
  "$expected"*"|$plugin|0|"*) echo "qtractor-scan: OK" ;;
  *) echo "qtractor-scan: FAILED (expected a line starting with '$expected' for $plugin)" >&2; exit 1 ;;
esac
