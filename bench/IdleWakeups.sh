#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# How often two builds of Ticklane wake up while they wait: both run side by side under
# Xvfb with a tray host, on the bundled samples, hidden in the tray with the timer on;
# once the start-up's helper threads have ended, every thread's voluntary and involuntary
# context switches are counted over the same span, with the CPU time of all threads, and
# both are scaled to an hour and a day. An idle Ticklane should wake only for its 25-second
# tick: 144 ticks an hour. JOBS=N gives both N jobs, none due within hours, in place of the
# samples.
#   [JOBS=50] bench/IdleWakeups.sh BASELINE_PROGRAM PROGRAM [SECONDS]   (default 120)
set -euo pipefail
baseline=$1
program=$2
secs=${3:-120}
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tests/support/xsession.sh"
source "$root/bench/process_support.sh"
x_start --wm --tray

cpu_ns() { cat /proc/"$1"/task/*/schedstat | awk '{ s += $1 } END { printf "%d\n", s }'; }

# "tid name switches" for every thread of a process.
snapshot() {
    local f
    for f in /proc/"$1"/task/*/status; do
        awk -v tid="$(basename "$(dirname "$f")")" '/^Name/ {n = $2}
            /^(voluntary|nonvoluntary)_ctxt_switches/ {s += $2} END {print tid, n, s}' "$f" \
            2>/dev/null || true
    done
}

declare -A pids
for name in baseline program; do
    folder="$x_work/$name"
    if [ -n "${JOBS:-}" ]; then
        idle_program_folder "$folder" "${!name}" "$JOBS"
    else
        mkdir -p "$folder"
        x_copy_program "${!name}" "$folder"
        cp "$root/samples/Ticklane.ini" "$root/samples/AppSettings.ini" "$folder/"
    fi
    x_spawn "$name" "$folder/ticklane"
    pids[$name]=$x_last_pid
    id=$(x_wait_window Ticklane)
    xdotool windowactivate --sync "$id" key --clearmodifiers alt+t # Start Timer: to the tray
    x_poll 10 sh -c "! xwininfo -id $id | grep -q IsViewable"
done
# Qt's thread pool lets its idle threads go after 30 s; count from then on.
sleep 40
declare -A cpu
for name in baseline program; do
    snapshot "${pids[$name]}" >"$x_work/$name.before"
    cpu[$name]=$(cpu_ns "${pids[$name]}")
done
sleep "$secs"
for name in baseline program; do
    snapshot "${pids[$name]}" >"$x_work/$name.after"
    cpu[$name]=$(($(cpu_ns "${pids[$name]}") - cpu[$name]))
    echo "$name (${!name}), context switches in $secs s:"
    awk 'NR == FNR {b[$1] = $3; next}
         {d = $3 - ($1 in b ? b[$1] : 0); t += d; printf "    %-16s %d\n", $2, d}
         END {printf "    %-16s %d\n", "all threads", t
              printf "    %-16s %.0f wake-ups an hour\n", "scaled", t * 3600 / secs}' \
        secs="$secs" "$x_work/$name.before" "$x_work/$name.after"
    awk -v ns="${cpu[$name]}" -v secs="$secs" \
        'BEGIN {printf "    CPU %.1f ms in %d s, %.2f s a day\n", ns / 1e6, secs, ns / 1e9 * 86400 / secs}'
    awk 'NR == FNR {a[$1]; next} !($1 in a) {print "    (a thread ended meanwhile:", $2 ")"}' \
        "$x_work/$name.after" "$x_work/$name.before"
done
