#!/usr/bin/env bash
# Installs what is missing, builds, makes the demo city and starts the program on it.
#   scripts/run-demo.sh [--firms N] [--seed S]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
build=${TELMARIS_BUILD:-build}
"$build/bin/telmaris-demo-city" --out "$build/demo-city" "$@"
exec "$build/bin/telmaris" --folder "$build/demo-city"
