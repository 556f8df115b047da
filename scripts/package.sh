#!/usr/bin/env bash
# Builds the Debian package telmaris_<version>_amd64.deb into build/ (or $TELMARIS_BUILD): a release build
# without tests or benchmarks in build/package, installed by CPack with the demo edition it writes.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${TELMARIS_BUILD:-build}
out=$(mkdir -p "$build" && cd "$build" && pwd)
cmake -S . -B "$out/package" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTELMARIS_TESTS=OFF -DTELMARIS_BENCH=OFF \
  -DCPACK_OUTPUT_FILE_PREFIX="$out" >/dev/null
cmake --build "$out/package" --parallel "$(nproc)"
(cd "$out/package" && cpack -G DEB)
ls "$out"/telmaris_*.deb
