#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer (float-cast-overflow included)
# into build-asan/ and runs the whole test suite there. Any report stops its test, which then fails.
# Not part of CI: run it by hand.
#   scripts/sanitize.sh [ctest arguments, e.g. -R tst_map]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=build-asan
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTELMARIS_BENCH=OFF \
  -DTELMARIS_SANITIZE="address;undefined;float-cast-overflow" >/dev/null
cmake --build "$build" --parallel "$(nproc)"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export ASAN_OPTIONS=${ASAN_OPTIONS:-strict_string_checks=1:detect_stack_use_after_return=1}
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" "$@"
