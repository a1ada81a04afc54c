#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The window's start-up against the minimal Qt Widgets program with a window and a tray
# icon (ticklane_minimal_tray), under Xvfb with openbox and trayer: wall time from the start
# of the process until its window is shown, and the CPU its threads used by then (from
# /proc/PID/task/*/schedstat, which other work on a shared machine moves far less), the
# medians of RUNS, the programs taking turns so that all see the same machine. With a second build folder, its program is measured in
# the same turns (a build from before a change). The first start of each is not counted.
# Usage: bench/startup_bench.sh [BUILD_DIR [OTHER_BUILD_DIR]]   (default build-release)
#   RUNS=15 JOBS=50 bench/startup_bench.sh build-release build-before
# A benchmark, not a test: it prints a table and says whether the target was met.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build-release}" && pwd)
other=${2:+$(cd "$2" && pwd)}
runs=${RUNS:-15}
jobs=${JOBS:-50}
source "$here/../tests/support/xsession.sh"
source "$here/process_support.sh"

minimal_bin="$build/bench/ticklane_minimal_tray"
builds=("$build")
[ -z "$other" ] || builds+=("$other")
for bin in "$minimal_bin" "${builds[@]/%//ticklane}"; do
    [ -x "$bin" ] || { echo "missing $bin: build it first" >&2; exit 1; }
done
folders=()
for i in "${!builds[@]}"; do
    folders+=("$x_work/app$i")
    idle_program_folder "${folders[$i]}" "${builds[$i]}/ticklane" "$jobs"
done

# "wall_us cpu_us": the wall time and the CPU the program's threads used by then.
with_cpu() {
    cat /proc/"$2"/task/*/schedstat | awk -v w="$1" '{ s += $1 } END { printf "%d %d\n", w, s / 1000 }'
}
# "wall_us cpu_us" from the start of PROGRAM until a visible window titled TITLE exists;
# the program is ended.
startup() { startup_us "$1" "$2" with_cpu; }

x_start --wm --tray
startup Minimal "$minimal_bin" >/dev/null
for folder in "${folders[@]}"; do startup Ticklane "$folder/ticklane" >/dev/null; done
declare -A wall=() cpu=()
record() {
    local name=$1 w c
    read -r w c < <(startup "$2" "$3")
    wall[$name]+="$w "
    cpu[$name]+="$c "
}
for ((r = 0; r < runs; r++)); do
    record minimal Minimal "$minimal_bin"
    for i in "${!folders[@]}"; do record "$i" Ticklane "${folders[$i]}/ticklane"; done
done
med() { tr ' ' '\n' <<<"$1" | grep . | median; }
m=$(med "${wall[minimal]}")
mc=$(med "${cpu[minimal]}")

echo "Start-up until the window is shown, $(date +%F), $jobs jobs, median of $runs (wall time);" \
    "$(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| Program | Start-up (CPU) | Minimal Qt program (CPU) | Ratio (CPU) | Target (at most 1.4x) |"
echo "|---|---|---|---|---|"
for i in "${!builds[@]}"; do
    awk -v t="$(med "${wall[$i]}")" -v m="$m" -v tc="$(med "${cpu[$i]}")" -v mc="$mc" \
        -v name="$(basename "$(dirname "${builds[$i]}")")/$(basename "${builds[$i]}")" 'BEGIN {
        printf "| %s | %.0f ms (%.0f ms) | %.0f ms (%.0f ms) | %.2fx (%.2fx) | %s |\n", name,
            t / 1000, tc / 1000, m / 1000, mc / 1000, t / m, tc / mc, t <= 1.4 * m ? "met" : "MISSED"
    }'
done
