#!/usr/bin/env bash
# Times the window program from its start to the first paint of the firm list, under a display of its
# own (Xvfb), several runs, and prints each run and the median and range of the time and of the
# resident memory at that paint, as JSON.
#   scripts/startup-timing.sh --folder DIR [--runs N] [--cpus LIST] [--program PATH] [--settle SECONDS]
# --cpus runs the program pinned to those processors (taskset -c LIST). The program ends itself at
# its first painted list (TELMARIS_STARTUP_TIMING); it writes into DIR as any start does.
# --settle adds one run left alone until its resident memory has stayed within 1 MB for three seconds
# (its background reads done), at most SECONDS, and reports that memory and the peak (VmHWM).
set -euo pipefail
cd "$(dirname "$0")/.."
folder='' runs=5 cpus='' settle='' program=${TELMARIS_BUILD:-build}/bin/telmaris
while [ $# -gt 0 ]; do
  case "$1" in
    --folder) folder=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --cpus) cpus=$2; shift 2 ;;
    --program) program=$2; shift 2 ;;
    --settle) settle=$2; shift 2 ;;
    *) echo "startup-timing: unknown option $1" >&2; exit 2 ;;
  esac
done
[ -n "$folder" ] || { echo "startup-timing: --folder DIR is required" >&2; exit 2; }
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "startup-timing: --runs takes a positive whole number" >&2; exit 2; }
[ -z "$settle" ] || [[ "$settle" =~ ^[1-9][0-9]*$ ]] ||
  { echo "startup-timing: --settle takes a positive whole number of seconds" >&2; exit 2; }

for n in $(seq 150 250); do [ -e "/tmp/.X$n-lock" ] || break; done
display=:$n
Xvfb "$display" -screen 0 1400x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
window=''
trap 'kill "$xvfb" 2>/dev/null || true; [ -z "$window" ] || kill "$window" 2>/dev/null || true' EXIT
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
settled='null'
if [ -n "$settle" ]; then
  DISPLAY=$display "${pin[@]}" "$program" --folder "$folder" >/dev/null 2>&1 &
  window=$!
  # VmRSS and VmHWM in kB, sampled every half second.
  figure() { awk -v k="$1:" '$1 == k { print $2 }' "/proc/$window/status" 2>/dev/null || true; }
  start=$SECONDS last=0 steadySince=$SECONDS
  while kill -0 "$window" 2>/dev/null && [ $((SECONDS - start)) -lt "$settle" ]; do
    sleep 0.5
    now=$(figure VmRSS); [ -n "$now" ] || break
    if [ $((now - last)) -gt 1024 ] || [ $((last - now)) -gt 1024 ]; then
      last=$now steadySince=$SECONDS
    elif [ $((SECONDS - steadySince)) -ge 3 ]; then
      break
    fi
  done
  rss=$(figure VmRSS) peak=$(figure VmHWM)
  [ -n "$rss" ] || { echo "startup-timing: the window ended before its memory settled" >&2; exit 1; }
  settled=$(python3 -c "import sys; print('{\"residentMb\": %.1f, \"peakMb\": %.1f, \"seconds\": %d}' % (int(sys.argv[1]) / 1024, int(sys.argv[2]) / 1024, int(sys.argv[3])))" "$rss" "$peak" $((SECONDS - start)))
  kill "$window" 2>/dev/null || true
  wait "$window" 2>/dev/null || true
  window=''
fi

printf '%s\n' "${results[@]}" | SETTLED=$settled python3 -c '
import json, sys
runs = [json.loads(l) for l in sys.stdin if l.strip()]
def summary(key):
    v = sorted(r[key] for r in runs)
    return {"median": v[len(v) // 2], "min": v[0], "max": v[-1]}
import os
print(json.dumps({"runs": len(runs), "startupToPaintedListMs": summary("startupToPaintedListMs"),
                  "residentMb": summary("residentMb"), "settled": json.loads(os.environ["SETTLED"])}))'
