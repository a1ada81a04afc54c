#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The running program with big task files, under Xvfb with openbox and trayer, each figure
# against its reference measured in the same run:
#   tick hidden / shown   CPU of all threads over whole ticks, hidden in the tray by Start
#                         Timer, then shown again; against TickWithNothingDue (the core's tick).
#                         The main thread's share, where the tick runs, beside it: a pooled
#                         Qt thread that ends or starts during a span moves the sum of all
#                         threads by its whole count, never the main thread's
#   reload                CPU of an outside edit's reload (sed -i on one job) with the window
#                         shown, against BM_LoadModel (the core's load); the main thread's
#                         share bounds the longest stretch the event thread is blocked
#   start-up              until the window is shown, against ticklane_minimal_tray
#   RssAnon shown         what each job adds over the minimal program's, against the task
#                         file's bytes per job; and the program's RssAnon once the reload
#                         below is over
# CPU comes from /proc/PID/task/*/schedstat (nanoseconds on the CPU), so other builds on a
# shared machine move it far less than they move wall time.
# Usage: bench/window_bench.sh [BUILD_DIR [REFERENCE_BUILD_DIR]]   (default build-release)
#   JOBS="50 1000 10000" RUNS=5 TICKS=2 bench/window_bench.sh build-release
# The reference benchmarks come from REFERENCE_BUILD_DIR (default BUILD_DIR), so that an
# older program can be measured against today's core benchmarks.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build-release}" && pwd)
reference=$(cd "${2:-$build}" && pwd)
job_counts=${JOBS:-50 1000 10000}
runs=${RUNS:-5}
ticks=${TICKS:-2}
tick=25
source "$here/../tests/support/xsession.sh"
source "$here/process_support.sh"

ticklane_bin="$build/ticklane"
minimal_bin="$reference/bench/ticklane_minimal_tray"
tick_bench="$reference/bench/ticklane_bench_tick"
profile_bench="$reference/bench/ticklane_bench_profile"
for bin in "$ticklane_bin" "$minimal_bin" "$tick_bench" "$profile_bench"; do
    [ -x "$bin" ] || { echo "missing $bin: build it first" >&2; exit 1; }
done

x_start --wm --tray

# Nanoseconds on the CPU: every thread of PID, or the main thread alone.
cpu_ns() { cat /proc/"$1"/task/*/schedstat | awk '{ s += $1 } END { printf "%d\n", s }'; }
main_cpu_ns() { awk '{ print $1 }' /proc/"$1"/task/"$1"/schedstat; }
rss_anon_kb() { awk '/^RssAnon/ { print $2 }' /proc/"$1"/status; }
# Sleeps until the wall clock reaches that many microseconds.
sleep_until_us() {
    local left=$(($1 - $(now_us)))
    ((left <= 0)) || sleep "$(awk -v us="$left" 'BEGIN { printf "%.3f", us / 1e6 }')"
}

# The median CPU time of a Google Benchmark, in microseconds.
bench_us() {
    "$1" --benchmark_filter="^$2\$" --benchmark_repetitions=5 --benchmark_format=csv \
        --benchmark_report_aggregates_only=true 2>/dev/null |
        awk -F, -v name="\"$2_median\"" '$1 == name {
            t = $4; u = $5; gsub(/"/, "", u)
            if (u == "ms") t *= 1000; else if (u == "ns") t /= 1000; else if (u == "s") t *= 1e6
            print t }'
}

# The minimal program's own RssAnon, shown, for the share of memory each job adds.
x_spawn minimal "$minimal_bin"
x_wait_window Minimal >/dev/null
sleep 2
m_rss=$(rss_anon_kb "$x_last_pid")
x_end "$x_last_pid"

rows=()
for jobs in $job_counts; do
    folder="$x_work/app-$jobs"
    idle_program_folder "$folder" "$ticklane_bin" "$jobs"
    file_bytes=$(stat -c %s "$folder/Ticklane.ini")

    ref_tick=$(bench_us "$tick_bench" "TickWithNothingDue/$jobs")
    ref_load=$(bench_us "$profile_bench" "BM_LoadModel/$jobs")

    # Start-up, alternating with the minimal program; the first run of each is not counted.
    read -r t_start m_start < <(startup_pair "$folder/ticklane" "$minimal_bin" "$runs")

    echo "$jobs jobs: start-up $t_start us, minimal $m_start us; now the ticks" >&2
    # Hidden by Start Timer; each span starts halfway between two ticks and holds whole ones.
    x_spawn "ticklane-$jobs" "$folder/ticklane"
    pid=$x_last_pid
    id=$(x_wait_window Ticklane)
    xdotool windowactivate --sync "$id" key --clearmodifiers alt+t
    started=$(now_us)
    x_poll 10 sh -c "! xwininfo -id $id | grep -q IsViewable" ||
        { echo "Ticklane did not hide" >&2; exit 1; }
    mid=$((started + tick * 500000))
    sleep_until_us "$mid"
    h0=$(cpu_ns "$pid")
    hm0=$(main_cpu_ns "$pid")
    sleep_until_us $((mid + ticks * tick * 1000000))
    h1=$(cpu_ns "$pid")
    hm1=$(main_cpu_ns "$pid")

    # Shown again by a click on its tray icon; a click the tray host has not settled yet
    # is missed, so it clicks again, a bounded number of times.
    read -r _ x y < <(tray_icon) || { echo "no tray icon" >&2; exit 1; }
    for ((try = 0; try < 10; try++)); do
        xdotool mousemove "$x" "$y" click 1
        x_poll 1 mapped "$id" && break
    done
    mapped "$id" || { echo "a click on the tray icon did not bring Ticklane back" >&2; exit 1; }
    mid=$((mid + (ticks + 1) * tick * 1000000))
    sleep_until_us "$mid"
    s0=$(cpu_ns "$pid")
    sm0=$(main_cpu_ns "$pid")
    sleep_until_us $((mid + ticks * tick * 1000000))
    s1=$(cpu_ns "$pid")
    sm1=$(main_cpu_ns "$pid")
    rss=$(rss_anon_kb "$pid")

    # An outside edit, halfway between two ticks; the watch settles, then reloads.
    r0=$(cpu_ns "$pid")
    rm0=$(main_cpu_ns "$pid")
    sed -i 's|^CommandLine=/usr/bin/true 1$|CommandLine=/usr/bin/true one|' "$folder/Ticklane.ini"
    sleep 5
    r1=$(cpu_ns "$pid")
    rm1=$(main_cpu_ns "$pid")
    rss_reloaded=$(rss_anon_kb "$pid")
    kill -0 "$pid" || { echo "Ticklane ended during the run" >&2; exit 1; }
    x_end "$pid"

    rows+=("$(awk -v jobs="$jobs" -v ticks="$ticks" -v fb="$file_bytes" -v rt="$ref_tick" \
        -v rl="$ref_load" -v ts="$t_start" -v ms="$m_start" -v h=$((h1 - h0)) -v s=$((s1 - s0)) \
        -v hm=$((hm1 - hm0)) -v sm=$((sm1 - sm0)) \
        -v r=$((r1 - r0)) -v rm=$((rm1 - rm0)) -v rss="$rss" -v mrss="$m_rss" -v rssr="$rss_reloaded" 'BEGIN {
        ht = h / ticks / 1e6; st = s / ticks / 1e6; rc = r / 1e6; rmc = rm / 1e6
        hmt = hm / ticks / 1e6; smt = sm / ticks / 1e6
        rtm = rt / 1000; rlm = rl / 1000
        printf "| %d | %.2f ms (%.1fx) | %.2f ms (%.1fx) | %.2f / %.2f ms (%.1fx / %.1fx) | %.3f ms | %.1f ms (%.1fx) | %.1f ms | %.2f ms | %.0f ms / %.0f ms (%.2fx) | %.1f MB: %.0f B a job over the minimal, %.1fx the file'"'"'s %.0f B | %.1f MB |\n",
            jobs, ht, ht / rtm, st, st / rtm, hmt, smt, hmt / rtm, smt / rtm, rtm, rc, rc / rlm, rmc, rlm,
            ts / 1000, ms / 1000, ts / ms, rss / 1024, (rss - mrss) * 1024 / jobs, (rss - mrss) * 1024 / fb,
            fb / jobs, rssr / 1024
    }')")
done

echo "Window figures, $(date +%F), $ticks ticks of $tick s a span, $runs start-ups each"
echo
echo "| Jobs | CPU a tick, hidden (x tick bench) | CPU a tick, shown (x tick bench) | of it main thread, hidden / shown | tick bench | Reload CPU (x load bench) | of it main thread | load bench | Start-up / minimal Qt (ratio) | RssAnon shown | RssAnon after the reload |"
echo "|---|---|---|---|---|---|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"
echo
echo "Goals: hidden at most 1.5x the tick bench, shown at most 4x, reload at most 3x the load"
echo "bench, the event thread blocked at most 30 ms in one stretch (at most the main thread's"
echo "CPU above), start-up at most 1.4x the minimal program, RssAnon at most 2.5x the file a job."
