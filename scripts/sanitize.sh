#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer (float-cast-overflow included)
# into build-asan/ and runs the whole test suite there. Any report stops its test, which then fails.
# With --thread first, builds with ThreadSanitizer into build-tsan/ instead and runs the map library's
# tests, whose renderer paints on many threads, and those of the threads it paints on (other ctest
# arguments replace that choice). The window
# tests are left out: Qt scales and converts large images on threads of its own, whose hand-overs
# ThreadSanitizer cannot see in a Qt that is not built with it.
# Not part of CI: run it by hand.
#   scripts/sanitize.sh [--thread] [ctest arguments, e.g. -R tst_map]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
if [ "${1:-}" = "--thread" ]; then
  shift
  build=build-tsan
  sanitizers="thread"
  [ $# -eq 0 ] && set -- -R '^tst_(parallel|mapreaders|mapview|maprender|fuzzcases)$'
else
  build=build-asan
  sanitizers="address;undefined;float-cast-overflow"
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTELMARIS_BENCH=OFF \
  -DTELMARIS_SANITIZE="$sanitizers" >/dev/null
cmake --build "$build" --parallel "$(nproc)"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# No strict_string_checks: it trips in libxkbcommon, which is not ours.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_stack_use_after_return=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan-suppressions.txt:print_suppressions=0}
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" "$@"
