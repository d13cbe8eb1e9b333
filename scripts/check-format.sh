#!/usr/bin/env bash
# Checks that every C++ source and header in git is formatted by the committed
# .clang-format. Lists the files that differ and exits non-zero; with --fix, formats
# them in place instead.
#
# Usage: scripts/check-format.sh [--fix]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
bash scripts/install-deps.sh test

mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
# One clang-format run over all files; each difference is reported as "FILE:LINE:COL: error".
status=0
out=$(clang-format --dry-run -Werror "${files[@]}" 2>&1) || status=$?
mapfile -t bad < <(printf '%s\n' "$out" | sed -nE 's/^(.+):[0-9]+:[0-9]+: error:.*/\1/p' | sort -u)
if [ ${#bad[@]} -gt 0 ]; then
  echo "!! not formatted by .clang-format ($(clang-format --version | sed -n 1p)):" >&2
  printf '   %s\n' "${bad[@]}" >&2
  echo "   fix with: scripts/check-format.sh --fix" >&2
  exit 1
fi
if [ $status -ne 0 ]; then # failed without naming a file: show why
  printf '%s\n' "$out" >&2
  exit 1
fi
echo "== format: ${#files[@]} files match .clang-format"
