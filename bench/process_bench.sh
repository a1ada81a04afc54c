#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The running program against the least a Qt Widgets program with a window and a tray
# icon costs (ticklane_minimal_tray, built in the same tree), both measured in the same
# run under Xvfb with openbox and the tray host trayer:
#   start-up     from the start of the process until its window is shown (median of RUNS)
#   wakeups      context switches of all threads while hidden in the tray, timer on
#   RssAnon      anonymous resident memory in that state
# Usage: bench/process_bench.sh [BUILD_DIR]   (default build-release; a Release build)
#   SPAN=100 SETTLE=35 RUNS=7 JOBS=50 bench/process_bench.sh build-release
# A benchmark, not a test: it prints a table and says which targets were met.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build-release}" && pwd)
span=${SPAN:-100} # seconds: four ticks of 25 s
# Qt paints some styled frames with pooled threads that end 30 s after their last use; a
# thread that ends within the span would take its count with it.
settle=${SETTLE:-35}
runs=${RUNS:-7}
jobs=${JOBS:-50}
tick=25
source "$here/../tests/support/xsession.sh"
source "$here/process_support.sh"

ticklane_bin="$build/ticklane"
minimal_bin="$build/bench/ticklane_minimal_tray"
for bin in "$ticklane_bin" "$minimal_bin"; do
    [ -x "$bin" ] || { echo "missing $bin: build $build first" >&2; exit 1; }
done

# A program folder as a user has it, with jobs that are never due during the run (their
# time is twelve hours away) and no run log.
folder="$x_work/app"
idle_program_folder "$folder" "$ticklane_bin" "$jobs"

x_start --wm --tray

read -r t_start m_start < <(startup_pair "$folder/ticklane" "$minimal_bin" "$runs")

# Both running side by side, hidden in the tray by Alt+T (Start Timer in Ticklane).
hide_into_tray() {
    local title=$1 id
    id=$(x_wait_window "$title") || exit 1
    xdotool windowactivate --sync "$id" key --clearmodifiers alt+t
    x_poll 10 sh -c "! xwininfo -id $id | grep -q IsViewable" ||
        { echo "$title did not hide" >&2; exit 1; }
}
x_spawn ticklane "$folder/ticklane"
t_pid=$x_last_pid
x_spawn minimal "$minimal_bin"
m_pid=$x_last_pid
hide_into_tray Ticklane
hide_into_tray Minimal
sleep "$settle"

switches() {
    cat /proc/"$1"/task/*/status 2>/dev/null |
        awk '/^(voluntary|nonvoluntary)_ctxt_switches/ { s += $2 } END { print s + 0 }'
}
rss_anon_kb() { awk '/^RssAnon/ { print $2 }' /proc/"$1"/status; }

t0=$(switches "$t_pid")
m0=$(switches "$m_pid")
sleep "$span"
t1=$(switches "$t_pid")
m1=$(switches "$m_pid")
t_rss=$(rss_anon_kb "$t_pid")
m_rss=$(rss_anon_kb "$m_pid")
kill -0 "$t_pid" && kill -0 "$m_pid" || { echo "a program ended during the span" >&2; exit 1; }

awk -v ts="$t_start" -v ms="$m_start" -v tw=$((t1 - t0)) -v mw=$((m1 - m0)) \
    -v tr="$t_rss" -v mr="$m_rss" -v span="$span" -v tick="$tick" -v runs="$runs" \
    -v jobs="$jobs" -v date="$(date +%F)" 'BEGIN {
    ticks = span / tick
    extra = (tw - mw) / ticks
    printf "Process figures, %s, %d jobs, %d start-ups each, %d s span (%g ticks)\n\n",
        date, jobs, runs, span, ticks
    printf "| Figure | Ticklane | Minimal Qt program | Ratio or difference | Target |\n"
    printf "|---|---|---|---|---|\n"
    printf "| Start-up until the window is shown | %.0f ms | %.0f ms | %.2fx | at most 1.3x: %s |\n",
        ts / 1000, ms / 1000, ts / ms, ts <= 1.3 * ms ? "met" : "MISSED"
    printf "| Wakeups in the tray, timer on (all threads) | %d in %d s | %d in %d s | %+.2f a tick | at most +1 a tick: %s |\n",
        tw, span, mw, span, extra, extra <= 1 ? "met" : "MISSED"
    printf "| RssAnon in the tray | %.1f MB | %.1f MB | %.2fx | at most 1.5x: %s |\n",
        tr / 1024, mr / 1024, tr / mr, tr <= 1.5 * mr ? "met" : "MISSED"
}'
