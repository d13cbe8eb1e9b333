#!/usr/bin/env bash
# Draws a table of editor frames with oeq-editor-png into a folder: three widths, every
# hoverable item with and without its tip, the band list on and off, and settings that
# reach every branch of the drawing (EQ off, each button pattern, the range ends, large
# curves, the output knob's ends). Two builds' tables compare byte for byte with
# scripts/frame-diff.sh. Usage: scripts/frame-table.sh OEQ_EDITOR_PNG OUT_DIR
set -euo pipefail
png=$1
out=$2
mkdir -p "$out"

settings=(
  ""
  "eqon=off"
  "lowfrequency=60 highfrequency=12k range=6"
  "lowfrequency=100 highfrequency=8k range=20"
  "lowfrequency=160 highfrequency=4k eqon=off outputlevel=-24"
  "mid1gain=+12 mid2gain=-12 mid3gain=+12 lowgain=+12 highgain=-12 range=20 outputlevel=24"
  "mid1frequency=2k mid2frequency=1k mid3frequency=999.6 mid1q=0.18 mid3q=4.32"
  "lowgain=-6 highgain=+6 range=6 mid2q=1 outputlevel=+3.5"
)
hovers=(none 0 1 2 3 4 5 6 7 8 9 10 40 41 42 43 44 51)

draw() { # name, then oeq-editor-png arguments
  local name=$1
  shift
  "$png" -o "$out/$name.png" "$@" 2>/dev/null
}

for w in 700 1400 2600; do
  for i in "${!settings[@]}"; do
    args=()
    for s in ${settings[$i]}; do args+=(-s "$s"); done
    draw "w$w-s$i-bands" -w "$w" "${args[@]}"
    draw "w$w-s$i-nobands" -w "$w" --bands off "${args[@]}"
  done
  for h in "${hovers[@]}"; do
    [ "$h" = none ] && continue
    draw "w$w-h$h-tip" -w "$w" --hover "$h" -s lowfrequency=160 -s highfrequency=12k
    draw "w$w-h$h-notip" -w "$w" --hover "$h" --tips off --bands off -s eqon=off
  done
done
ls "$out" | wc -l
