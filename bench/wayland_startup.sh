#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Start-up on Wayland: from the start of the process until sway shows its window, for
# Ticklane on the sample files and for the minimal Qt program (bench/MinimalTray.cpp),
# natively through Qt's Wayland plugin, in a headless sway with waybar's tray and in one
# without any tray, with and without a session bus. Usage (RUNS, default 7, from the
# environment):
#   bench/wayland_startup.sh BUILD                  # every session, one table
#   bench/wayland_startup.sh BUILD tray|notray|nobus
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
runs=${RUNS:-7}

if [ -z "${2:-}" ]; then
    printf '| Session | Ticklane | Minimal Qt program | Ratio |\n|---|---|---|---|\n'
    for mode in tray notray nobus; do
        read -r t m < <("$0" "$build" "$mode")
        case $mode in
        tray) name="sway with waybar's tray" ;;
        notray) name="sway without a tray" ;;
        nobus) name="sway without a tray or a session bus" ;;
        esac
        awk -v name="$name" -v t="$t" -v m="$m" 'BEGIN {
            printf "| %s | %.0f ms | %.0f ms | %.2fx |\n", name, t / 1000, m / 1000, t / m }'
    done
    exit 0
fi

source "$here/../tests/support/wayland_session.sh"
case $2 in
tray) w_start --tray ;;
notray) w_start ;;
nobus) w_start --no-bus ;;
esac
w_app "$build/ticklane" "$here/../samples"
cp "$build/bench/ticklane_minimal_tray" "$w_app/minimal"
chown "$w_uid:$w_gid" "$w_app/minimal"

now_us() { echo $(($(date +%s%N) / 1000)); }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
shown_pid() {
    w_as swaymsg -t get_tree -r |
        jq -e --argjson pid "$1" 'any(.. | objects; .pid? == $pid and .visible? == true)'
}

# Microseconds until the window of PROGRAM is shown, polled as fast as swaymsg answers;
# the program is ended.
startup_us() {
    local start pid deadline
    start=$(now_us)
    w_spawn run env QT_QPA_PLATFORM=wayland "$1"
    pid=$w_last_pid
    deadline=$((start + 20000000))
    until shown_pid "$pid" >/dev/null 2>&1; do
        (($(now_us) < deadline)) || { echo "no window of $1" >&2; exit 1; }
    done
    echo $(($(now_us) - start))
    w_end "$pid"
}

# The two alternate, so that both see the same machine; the first run of each is not counted.
startup_us "$w_app/ticklane" >/dev/null
startup_us "$w_app/minimal" >/dev/null
t_runs=() m_runs=()
for ((r = 0; r < runs; r++)); do
    t_runs+=("$(startup_us "$w_app/ticklane")")
    m_runs+=("$(startup_us "$w_app/minimal")")
done
echo "$(printf '%s\n' "${t_runs[@]}" | median) $(printf '%s\n' "${m_runs[@]}" | median)"
