#!/usr/bin/env bash
# Times the window program from its start to the first paint of the firm list, under a display of its
# own (Xvfb), several runs, and prints each run and the median and range of the time and of the
# resident memory at that paint, as JSON.
#   scripts/startup-timing.sh --folder DIR [--runs N] [--cpus LIST] [--program PATH]
# --cpus runs the program pinned to those processors (taskset -c LIST). The program ends itself at
# its first painted list (TELMARIS_STARTUP_TIMING); it writes into DIR as any start does.
set -euo pipefail
cd "$(dirname "$0")/.."
folder='' runs=5 cpus='' program=${TELMARIS_BUILD:-build}/bin/telmaris
while [ $# -gt 0 ]; do
  case "$1" in
    --folder) folder=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --cpus) cpus=$2; shift 2 ;;
    --program) program=$2; shift 2 ;;
    *) echo "startup-timing: unknown option $1" >&2; exit 2 ;;
  esac
done
[ -n "$folder" ] || { echo "startup-timing: --folder DIR is required" >&2; exit 2; }
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "startup-timing: --runs takes a positive whole number" >&2; exit 2; }

for n in $(seq 150 250); do [ -e "/tmp/.X$n-lock" ] || break; done
display=:$n
Xvfb "$display" -screen 0 1400x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true' EXIT
for _ in $(seq 1 40); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done

pin=()
[ -z "$cpus" ] || pin=(taskset -c "$cpus")
results=()
for _ in $(seq 1 "$runs"); do
  # A program that never paints its list (or predates the timing) is given up after five minutes.
  line=$(DISPLAY=$display TELMARIS_STARTUP_TIMING=1 timeout 300 "${pin[@]}" "$program" --folder "$folder" 2>&1 >/dev/null |
         grep -m1 '^{"startupToPaintedListMs"' || true)
  [ -n "$line" ] || { echo "startup-timing: the program printed no timing" >&2; exit 1; }
  echo "$line"
  results+=("$line")
done
printf '%s\n' "${results[@]}" | python3 -c '
import json, sys
runs = [json.loads(l) for l in sys.stdin if l.strip()]
def summary(key):
    v = sorted(r[key] for r in runs)
    return {"median": v[len(v) // 2], "min": v[0], "max": v[-1]}
print(json.dumps({"runs": len(runs), "startupToPaintedListMs": summary("startupToPaintedListMs"),
                  "residentMb": summary("residentMb")}))'
