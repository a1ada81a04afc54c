#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# How late after its minute begins each job starts, in the real program: each build runs
# under Xvfb with a tray host, hidden in the tray by Start Timer, on a clock four times
# faster (faketime), with twelve jobs due at twelve minutes in a row (8:30 to 8:41 AM);
# each job writes the faked time it started at, and the script prints min / median / max
# of the seconds past the minute over the twelve starts. The builds run side by side.
#   bench/lateness_bench.sh PROGRAM [PROGRAM...]
set -euo pipefail
(($# >= 1)) || { echo "usage: $0 PROGRAM [PROGRAM...]" >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tests/support/xsession.sh"
source "$root/tests/support/task_file.sh"
command -v faketime >/dev/null || { echo "faketime is not installed" >&2; exit 1; }
jobs=12
x_start --wm --tray
# The started jobs read the program's faked clock, not one of their own from the start.
export FAKETIME_DONT_RESET=1 TZ=${TZ:-America/New_York}

n=0
for program in "$@"; do
    n=$((n + 1))
    folder="$x_work/p$n"
    mkdir -p "$folder"
    x_copy_program "$program" "$folder"
    for ((i = 0; i < jobs; i++)); do
        task_job "Job $i" "sh -c \"date +%M:%S.%N >>'$folder/starts'\"" "8:$((30 + i)):00 AM"
    done >"$folder/Ticklane.ini"
    task_settings >"$folder/AppSettings.ini"
    # Started 08:29:05, so that Start Timer lands at some point of the tick's cycle before
    # 8:30; the later minutes fall at the cycle's other points.
    x_spawn "p$n" faketime -f '@2026-12-21 08:29:05 x4' "$folder/ticklane"
    id=$(x_wait_window Ticklane) || fail "the main window of $program did not appear"
    press "$id" alt+t
    x_poll 10 sh -c "! xwininfo -id $id | grep -q IsViewable"
done
for ((i = 1; i <= n; i++)); do
    x_poll 400 sh -c "[ \"\$(wc -l <'$x_work/p$i/starts' 2>/dev/null)\" -ge $jobs ]" ||
        fail "the jobs of ${!i} did not all start: $(cat "$x_work/p$i/starts" 2>/dev/null)"
done
for ((i = 1; i <= n; i++)); do
    echo "${!i}: seconds after the minute began, over $jobs starts (faked clock x4)"
    awk -F: '{ print $2 + 0 }' "$x_work/p$i/starts" | sort -n |
        awk '{ v[NR] = $1 } END {
            median = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
            printf "    min %.3f s   median %.3f s   max %.3f s\n", v[1], median, v[NR] }'
done
