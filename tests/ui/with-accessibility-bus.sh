#!/usr/bin/env bash
# Runs a widget test on a real X display with the desktop's accessibility bus on, where Qt builds the
# accessibility events a screen reader hears (the offscreen platform builds none).
#   with-accessibility-bus.sh TEST [TEST ARGS...]
# Without Xvfb, dbus-daemon or the bus launcher it says so and passes: the offscreen run still covers
# everything but the events.
set -u
launcher=/usr/libexec/at-spi-bus-launcher
for tool in Xvfb dbus-daemon; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: no $tool"
        exit 0
    fi
done
if [ ! -x "$launcher" ]; then
    echo "SKIP: no accessibility bus launcher"
    exit 0
fi

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number, so parallel runs never share one.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb named no display"; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

dbus-daemon --session --fork --print-address=1 --print-pid=1 >"$work/bus" 2>/dev/null
[ -s "$work/bus" ] || { echo "no session bus"; exit 1; }
export DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p "$work/bus")
pids+=($(sed -n 2p "$work/bus"))

"$launcher" --launch-immediately >/dev/null 2>&1 &
pids+=($!)
sleep 1

export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
"$@"
