#!/usr/bin/env bash
# Sanitizer builds; not part of the normal test run (they build the project again, slowly).
#
# Usage: scripts/sanitize.sh [asan|tsan|all]     (default: all)
#   asan  AddressSanitizer + UndefinedBehaviorSanitizer over the whole ctest suite,
#         in build-asan beside the sources.
#   tsan  ThreadSanitizer over the program where two threads meet (the editor/audio
#         thread test, the editor hooks and the rest of the in-process plugin tests)
#         and over the editor in its window, in build-tsan. The plugin starts no
#         thread of its own; a test program that drives it from more than one thread
#         belongs in tsan_targets below.
# Every finding stops the test that made it (halt_on_error, -fno-sanitize-recover), so
# a clean run is one where ctest passes. Prints the wall time of each configuration.
# Environment: JOBS (default 2) for building and testing; CC/CXX to pick the compiler
# (default gcc/g++: the SIMD kernel uses GCC's vector builtins).
# Exit status: 0 only when every configuration asked for built and passed.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
what=${1:-all}
jobs=${JOBS:-2}
cc=${CC:-gcc}
cxx=${CXX:-g++}
case "$what" in asan | tsan | all) ;; *)
  echo "usage: $0 [asan|tsan|all]" >&2
  exit 2
  ;;
esac

bash "$here/scripts/install-deps.sh" test

# -O1 keeps stacks and line numbers readable and the run bearable; frame pointers give
# the sanitizers' fast unwinder whole stacks. RelWithDebInfo is used for its -g: its
# flags are replaced here (the top level pins only the Release flags).
configure() { # build-dir sanitizer-flags [extra program link flags]
  local flags="-O1 -g -fno-omit-frame-pointer $2"
  cmake -S "$here" -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$2 ${3:-}" -DCMAKE_SHARED_LINKER_FLAGS="$2" \
    -DCMAKE_MODULE_LINKER_FLAGS="$2" -DOEQ_BUILD_BENCH=OFF >/dev/null
}

run_asan() {
  local build="$here/build-asan" t0=$SECONDS
  echo "== asan: AddressSanitizer + UndefinedBehaviorSanitizer, $build"
  # The libraries under the editor in the module (Xlib, cairo with pixman, fontconfig,
  # freetype) keep tables and caches for the life of the library, reachable from their
  # own globals: a module that is loaded and unloaded again would take them with it and
  # leave those blocks behind as leaks with no owner. The test programs keep them loaded
  # for their whole run instead, as a host process does.
  # LeakSanitizer's own root scan of thread-local storage trips over the stale slot that
  # an unloaded module's thread-local variables leave behind (the tools load and unload
  # the plugin) and crashes; use_tls=0 leaves that storage out of the roots, which only
  # matters for blocks kept alive from thread-locals alone, and nothing here keeps any.
  # The system libraries have no frame pointers, so allocation stacks are unwound the
  # slow, complete way: the suppressions in lsan.supp match frames deep inside them.
  configure "$build" "-fsanitize=address,undefined -fno-sanitize-recover=undefined" \
    "-Wl,--no-as-needed -lX11 -lcairo -lpixman-1 -lfontconfig -lfreetype -Wl,--as-needed" ||
    return 1
  cmake --build "$build" -j"$jobs" || return 1
  local t1=$SECONDS
  # The allocation-counting test replaces malloc and free with its own wrappers around
  # glibc's; under AddressSanitizer those would bypass (and fight) the checked heap, so
  # that one program is left to the normal run. So is the Ardour session: an instrumented
  # module cannot be loaded into an uninstrumented Ardour. And so are the package and
  # install checks: they are about the Release object users get (an instrumented one
  # needs the sanitizer runtimes), and the user install builds a Release of its own.
  (cd "$build" && ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:strict_init_order=1:check_initialization_order=1:fast_unwind_on_malloc=0 \
    LSAN_OPTIONS=suppressions="$here/scripts/lsan.supp":use_tls=0:print_suppressions=0 \
    UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1 \
    bash "$here/scripts/with-xvfb.sh" ctest --output-on-failure -j"$jobs" --timeout 600 -E '^(NoAllocation|Ardour|Package|Install)\.') || return 1
  echo "== asan: clean; build $((t1 - t0)) s, tests $((SECONDS - t1)) s, total $((SECONDS - t0)) s"
}

run_tsan() {
  local build="$here/build-tsan" t0=$SECONDS
  echo "== tsan: ThreadSanitizer, $build"
  configure "$build" "-fsanitize=thread" || return 1
  cmake --build "$build" -j"$jobs" --target "${tsan_targets[@]}" || return 1
  local t1=$SECONDS
  # ctest stands a placeholder <program>_NOT_BUILT in for each program not built here;
  # the tests that run a tool, Ardour, the packaging or readelf on the module through a
  # script, or a program not built here under another name, are left out by name.
  # The suppressions in tsan.supp name cairo's own lock-order reports (see there).
  (cd "$build" && TSAN_OPTIONS=halt_on_error=1:abort_on_error=1:second_deadlock_stack=1:history_size=4:suppressions="$here/scripts/tsan.supp" \
    bash "$here/scripts/with-xvfb.sh" ctest --output-on-failure -j"$jobs" --timeout 600 \
    -E '_NOT_BUILT$|^(EditorWindowTool|EditorPngTool|Ardour|Package|Install)\.|^Plugin\.NeedsNoFft|^DesignBaselineBuild$') || return 1
  echo "== tsan: clean; build $((t1 - t0)) s, tests $((SECONDS - t1)) s, total $((SECONDS - t0)) s"
}

tsan_targets=(oeq_plugin_inproc_tests oeq_window_inproc_tests oeq_tapring_tests oeq_vst3_inproc_tests)

# set -e does not reach into a function called as part of a || list, hence the explicit
# returns above; both configurations run even when the first one fails.
status=0
if [ "$what" != tsan ]; then run_asan || { echo "!! asan: failed" >&2; status=1; }; fi
if [ "$what" != asan ]; then run_tsan || { echo "!! tsan: failed" >&2; status=1; }; fi
exit $status
