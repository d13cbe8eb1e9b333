#!/usr/bin/env bash
# Loads the VST3 module in a real DAW, headless: Ardour 7's VST3 scanner indexes the
# bundle, then ardour7-lua (dummy audio backend, no display, no sound card) runs
# scripts/ardour-check.lua: a 48 kHz session with a stereo track, the plugin inserted
# by name as VST3, its parameters listed, the output level set and read back through
# its automation control, Ardour's own processor switch driving the plugin's Bypass
# (the plugin stays active, so its latency stays), 1 s of transport, save, reload, the value found again, the
# plugin removed. Ardour keeps its configuration and scan cache under $HOME, so the
# whole run gets a temporary one.
# Usage: scripts/ardour-check.sh [path to "Orvel EQ.vst3"]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bundle=${1:-"$here/build/Orvel EQ.vst3"}
name="Orvel EQ (after brannic-audio BL340)"
scanner=/usr/lib/ardour7/ardour-vst3-scanner
if ! command -v ardour7-lua >/dev/null || [ ! -x "$scanner" ]; then
  echo "ardour7-lua or $scanner not found: install Debian's ardour package" >&2
  exit 1
fi
if [ ! -f "$bundle/Contents/x86_64-linux/Orvel EQ.so" ]; then
  echo "no VST3 bundle at $bundle (build first)" >&2
  exit 1
fi
bundle=$(cd "$bundle" && pwd)

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export HOME="$tmp/home"
mkdir -p "$HOME"
export VST3_PATH
VST3_PATH=$(dirname "$bundle")

LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner" -f -q "$bundle"
# Ardour may hang at exit if something goes wrong: the time limit makes that a failure.
timeout 120 ardour7-lua -- "$here/scripts/ardour-check.lua" "$tmp/session" "$name" 2>&1 |
  grep -v -e "^\[WARNING\]: Falling back to Reasonable Synth" -e "^Butler drops pool trash" \
    -e "^lua/unknown direct dispatch" | tee "$tmp/log"
grep -qx "ardour-check: PASS" "$tmp/log"
