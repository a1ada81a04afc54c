#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The command-line forms against the least a look at the same task file costs: the CPU
# time (user + system) of "ticklane --check FILE", "ticklane --next FILE" and
# "ticklane --version" against "grep -c '^\['" on task files of 50, 1,000 and 10,000 jobs
# (nine entries each, as bench/process_support.sh writes them), all in the same run. Each
# figure is the median over RUNS batches of BATCH runs, the forms taking turns, so that all
# see the same machine. Each figure includes starting a process, which the column for
# /bin/true shows alone. With more build folders, their programs are measured beside the
# first in the same run (builds from before a change). TIMES=varied gives each job a time
# of its own (neighbours differ, at most 1,440 distinct), where the default gives every job
# the same.
# Usage: bench/cli_bench.sh [BUILD_DIR [OTHER_BUILD_DIR...]]   (default build-release)
#   RUNS=11 BATCH=10 SIZES="50 1000 10000" bench/cli_bench.sh build-release build-before
# A benchmark, not a test: it prints a table and says which targets were met. No display
# is needed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build-release}" && pwd)
runs=${RUNS:-11}
batch=${BATCH:-10}
sizes=${SIZES:-50 1000 10000}
times=${TIMES:-same}
programs=("$build/ticklane")
for other in "${@:2}"; do
    programs+=("$(cd "$other" && pwd)/ticklane")
done
for program in "${programs[@]}"; do
    [ -x "$program" ] || { echo "missing $program: build it first" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# JOBS jobs of nine entries, never due during a run (their time twelve hours away, or with
# TIMES=varied a minute of the day by the job's number).
task_file() {
    local jobs=$1 later i day minute
    later=$(date -d '+12 hours' '+%-I:%M:00 %p')
    for ((i = 1; i <= jobs; i++)); do
        printf '[Job %d]\nCommandLine=/usr/bin/true %d\nWindowMode=1\n' "$i" "$i"
        if [ "$times" = varied ]; then
            minute=$((i % 1440))
            later=$(printf '%d:%02d:00 %s' $(((minute / 60 + 11) % 12 + 1)) $((minute % 60)) \
                "$( ((minute < 720)) && echo AM || echo PM)")
        fi
        for day in Monday Tuesday Wednesday Thursday Friday Saturday Sunday; do
            printf '%s=%s\n' "$day" "$later"
        done
        printf 'HasRunToday=False\n\n'
    done
}

# Microseconds of CPU (user + system, the children's) for one run of the command, from a
# batch of BATCH runs: bash's clock reads to the millisecond.
cpu_us() {
    local TIMEFORMAT='%3U %3S' line
    line=$({ time (for ((b = 0; b < batch; b++)); do "$@" >/dev/null 2>&1 || true; done); } 2>&1)
    awk -v l="$line" -v n="$batch" 'BEGIN { split(l, t, " "); printf "%d\n", (t[1] + t[2]) * 1e6 / n }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

echo "Command-line figures ($times times), $(date +%F), CPU time (user + system) a run, median of $runs" \
    "batches of $batch; $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo
printf '| Jobs | File | `/bin/true` | `grep -c` | Program | `--check` | `--next` | `--version` | Target (at most 5x `grep -c`) |\n'
printf '|---|---|---|---|---|---|---|---|---|\n'
for jobs in $sizes; do
    file=$work/Ticklane-$jobs.ini
    task_file "$jobs" >"$file"
    declare -A samples=()
    for ((r = 0; r < runs; r++)); do
        samples[true]+="$(cpu_us /bin/true) "
        samples[grep]+="$(cpu_us grep -c '^\[' "$file") "
        for p in "${!programs[@]}"; do
            samples[$p.check]+="$(cpu_us "${programs[$p]}" --check "$file") "
            samples[$p.next]+="$(cpu_us "${programs[$p]}" --next "$file") "
            samples[$p.version]+="$(cpu_us "${programs[$p]}" --version) "
        done
    done
    med() { tr ' ' '\n' <<<"${samples[$1]}" | grep . | median; }
    g=$(med grep)
    t=$(med true)
    for p in "${!programs[@]}"; do
        awk -v jobs="$jobs" -v kb="$(($(stat -c %s "$file") / 1024))" -v g="$g" -v t="$t" \
            -v c="$(med "$p.check")" -v n="$(med "$p.next")" -v v="$(med "$p.version")" \
            -v name="$(basename "$(dirname "${programs[$p]}")")" 'BEGIN {
            gm = g > 0 ? g : 1
            verdict = (c <= 5 * gm && n <= 5 * gm) ? "met" : "MISSED"
            printf "| %d | %d kB | %.2f ms | %.2f ms | %s | %.2f ms (%.1fx) | %.2f ms (%.1fx) | %.2f ms (%.1fx) | %s |\n",
                jobs, kb, t / 1000, g / 1000, name, c / 1000, c / gm, n / 1000, n / gm, v / 1000, v / gm, verdict
        }'
    done
    unset samples
done
