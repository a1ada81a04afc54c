#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The window's start-up against the minimal Qt Widgets program with a window and a tray
# icon (ticklane_minimal_tray), under Xvfb with openbox and trayer: wall time from the start
# of the process until its window is shown, the median of RUNS, the programs taking turns
# so that all see the same machine. With a second build folder, its program is measured in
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

x_start --wm --tray
startup_us Minimal "$minimal_bin" >/dev/null
for folder in "${folders[@]}"; do startup_us Ticklane "$folder/ticklane" >/dev/null; done
declare -A samples=()
for ((r = 0; r < runs; r++)); do
    samples[minimal]+="$(startup_us Minimal "$minimal_bin") "
    for i in "${!folders[@]}"; do
        samples[$i]+="$(startup_us Ticklane "${folders[$i]}/ticklane") "
    done
done
med() { tr ' ' '\n' <<<"${samples[$1]}" | grep . | median; }
m=$(med minimal)

echo "Start-up until the window is shown, $(date +%F), $jobs jobs, median of $runs (wall time);" \
    "$(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| Program | Start-up | Minimal Qt program | Ratio | Target (at most 1.6x) |"
echo "|---|---|---|---|---|"
for i in "${!builds[@]}"; do
    awk -v t="$(med "$i")" -v m="$m" -v name="$(basename "${builds[$i]}")" 'BEGIN {
        printf "| %s | %.0f ms | %.0f ms | %.2fx | %s |\n", name, t / 1000, m / 1000, t / m,
            t <= 1.6 * m ? "met" : "MISSED"
    }'
done
