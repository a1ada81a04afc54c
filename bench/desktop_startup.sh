#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Start-up and Start Timer on each X11 desktop host, to show that nothing waits on a
# D-Bus service that is not there. Hosts: no session bus; a session bus with nothing on
# it; an address whose bus is gone; the StatusNotifier host (lxqt-panel) with dunst; and
# that host stopped (SIGSTOP), so that its name is owned but nothing answers. For each,
# the median over RUNS runs of: the start until the window shows, and Alt+T until the
# window is gone (hidden into the tray, or minimised where there is none).
#   bench/desktop_startup.sh BUILD_DIR      # RUNS from the environment (default 5)
set -euo pipefail
build=$1
runs=${RUNS:-5}
source "$(dirname "$0")/../tests/support/xsession.sh"
source "$(dirname "$0")/../tests/support/dbus_session.sh"
source "$(dirname "$0")/process_support.sh"

x_start --wm
folder="$x_work/app"
idle_program_folder "$folder" "$build/ticklane" 50

# Gone: minimised (iconic) or hidden (unmapped).
gone() { ! xwininfo -id "$1" | grep -q IsViewable || [ "$(wm_state "$1")" = Iconic ]; }

# "startup_us timer_us" of one run.
one_run() {
    local start pid id shown t0
    start=$(now_us)
    "$folder/ticklane" >/dev/null 2>&1 &
    pid=$!
    until id=$(xdotool search --onlyvisible --name '^Ticklane$' 2>/dev/null | head -n 1) && [ -n "$id" ]; do
        (($(now_us) - start < 60000000)) || { kill "$pid"; echo "no window" >&2; return 1; }
    done
    shown=$(($(now_us) - start))
    x_poll 10 sh -c "xprop -id $id WM_STATE | grep -q Normal"
    xdotool windowactivate --sync "$id" >/dev/null 2>&1
    t0=$(now_us)
    xdotool key --clearmodifiers alt+t
    until gone "$id" 2>/dev/null; do
        (($(now_us) - t0 < 60000000)) || { kill "$pid"; echo "Start Timer did not hide" >&2; return 1; }
    done
    echo "$shown $(($(now_us) - t0))"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
}

measure() {
    local name=$1 r s=() t=() line
    one_run >/dev/null # caches warm
    for ((r = 0; r < runs; r++)); do
        line=$(one_run)
        s+=("${line% *}")
        t+=("${line#* }")
    done
    printf '%-40s start-up %6.1f ms   Start Timer %7.1f ms\n' "$name" \
        "$(printf '%s\n' "${s[@]}" | median | awk '{print $1 / 1000}')" \
        "$(printf '%s\n' "${t[@]}" | median | awk '{print $1 / 1000}')"
}

unset DBUS_SESSION_BUS_ADDRESS
measure "no session bus"

d_bus_start
measure "a session bus with nothing on it"

saved=$DBUS_SESSION_BUS_ADDRESS
export DBUS_SESSION_BUS_ADDRESS="unix:path=$x_work/no-such-bus"
measure "an address whose bus is gone"
export DBUS_SESSION_BUS_ADDRESS=$saved

d_sni_host_start
d_notify_start
measure "StatusNotifier host and dunst"

kill -STOP "$d_sni_panel_pid"
measure "StatusNotifier host not answering"
kill -CONT "$d_sni_panel_pid"
