#!/usr/bin/env bash
# Builds everything and runs every test. Usage: scripts/test.sh [build-dir]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$here/build"}
bash "$here/scripts/install-deps.sh" test
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DOEQ_BUILD_TESTS=ON -DOEQ_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
cd "$build"
# The editor tests run against a private Xvfb server that lives as long as ctest.
bash "$here/scripts/with-xvfb.sh" ctest --output-on-failure -j"$(nproc)" --timeout 600
