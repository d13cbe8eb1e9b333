#!/usr/bin/env bash
# Builds the plugin and the command-line renderer, then runs the renderer.
# Without arguments it renders the built-in demo to orvel-eq-demo.wav;
# any arguments are passed to oeq-render (see `scripts/run.sh --help`).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${OEQ_BUILD_DIR:-"$here/build"}
bash "$here/scripts/install-deps.sh" build
# A new build folder leaves out the tests and benchmarks, whose libraries only
# scripts/test.sh installs; a folder that scripts/test.sh configured keeps them.
opts=()
[ -f "$build/CMakeCache.txt" ] || opts=(-DOEQ_BUILD_TESTS=OFF -DOEQ_BUILD_BENCH=OFF)
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${opts[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)" --target oeq_clap oeq-render >/dev/null
exec "$build/tools/oeq-render" "$@"
