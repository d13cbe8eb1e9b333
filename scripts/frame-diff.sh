#!/usr/bin/env bash
# Checks that a change draws the same editor frames as an earlier commit, byte for byte:
# builds oeq-editor-png from BASE (a commit, default HEAD~1) in a scratch folder, draws
# the table of scripts/frame-table.sh with it and with the tree's own build, and compares
# every PNG. Both sides run on this machine, so they share cairo and the fonts.
# Usage: scripts/frame-diff.sh [BASE] [build-dir]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
base=${1:-HEAD~1}
build=${2:-"$here/build"}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

mkdir -p "$scratch/src"
git -C "$here" archive "$base" | tar -x -C "$scratch/src"
export CMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER:-ccache}
cmake -S "$scratch/src" -B "$scratch/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$scratch/build" --target oeq-editor-png -j2 >/dev/null
cmake --build "$build" --target oeq-editor-png -j2 >/dev/null

bash "$here/scripts/frame-table.sh" "$scratch/build/tools/oeq-editor-png" "$scratch/before" >/dev/null
bash "$here/scripts/frame-table.sh" "$build/tools/oeq-editor-png" "$scratch/after" >/dev/null
status=0
count=0
for f in "$scratch/before"/*.png; do
  count=$((count + 1))
  if ! cmp -s "$f" "$scratch/after/$(basename "$f")"; then
    echo "differs: $(basename "$f")"
    status=1
  fi
done
echo "$count frames compared against $base"
exit $status
