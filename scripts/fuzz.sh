#!/usr/bin/env bash
# Builds the fuzzing harnesses (clang 14, ASan and UBSan, libFuzzer) in build-fuzz/, makes their seeds
# and runs every target for SECONDS (default 60) at once, printing each one's executions and findings.
#   scripts/fuzz.sh [SECONDS] [TARGET...]        targets: shapefile mif like updatearchive snapshot
# FUZZ_JOBS=N runs N processes per target (libFuzzer's fork mode, which goes on after a crash).
# Crash inputs land in build-fuzz/findings/TARGET/, the grown corpus in build-fuzz/corpus/TARGET/ (kept
# from run to run), each target's output in build-fuzz/logs/TARGET.log.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(shapefile mif like updatearchive snapshot)
jobs=${FUZZ_JOBS:-1}

bash scripts/install-deps.sh
missing=()
for p in clang-14 libclang-rt-14-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

build=$PWD/build-fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
  -DTELMARIS_FUZZ=ON -DTELMARIS_TESTS=OFF -DTELMARIS_BENCH=OFF \
  -DTELMARIS_SANITIZE="address;undefined;float-cast-overflow" >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target telmaris_fuzzers

rm -rf "$build/seeds"
"$build/bin/fuzz_seeds" "$build/seeds"
# The reader harnesses write their files under $TMPDIR for every input: in shared memory when there is
# some (five times the executions of a disk), else in the build folder. Removed when the run ends.
mkdir -p "$build/logs"
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  scratch=$(mktemp -d /dev/shm/telmaris-fuzz.XXXXXX)
else
  mkdir -p "$build/tmp"
  scratch=$(mktemp -d "$build/tmp/run.XXXXXX")
fi
trap 'rm -rf "$scratch"' EXIT
export TMPDIR=$scratch
# A report stops the harness, so libFuzzer saves the input that caused it.
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

for t in "${targets[@]}"; do
  [ -x "$build/bin/fuzz_$t" ] || { echo "no such target: $t" >&2; exit 2; }
  mkdir -p "$build/corpus/$t" "$build/findings/$t"
  args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
        -artifact_prefix="$build/findings/$t/")
  [ -f "fuzz/$t.dict" ] && args+=(-dict="fuzz/$t.dict")
  [ "$jobs" -gt 1 ] && args+=(-fork="$jobs" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
  "$build/bin/fuzz_$t" "${args[@]}" "$build/corpus/$t" "$build/seeds/$t" >"$build/logs/$t.log" 2>&1 &
done
wait

printf '%-14s %14s %9s\n' target executions findings
for t in "${targets[@]}"; do
  log=$build/logs/$t.log
  # One process prints its total in the final stats; fork mode in its last "#N:" progress line.
  runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*$' || true)
  [ -n "$runs" ] || runs=$(grep -o '^#[0-9]*' "$log" | tail -1 | tr -d '#' || true)
  found=$(find "$build/findings/$t" -type f | wc -l)
  printf '%-14s %14s %9s\n' "$t" "${runs:-?}" "$found"
  find "$build/findings/$t" -type f -printf '    %p\n' | sort
done
exit 0
