#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# `ticklane --history FILE` over 1,000 jobs of 50 kept runs each (50,000 runs) against
# `grep -c` of the same Ticklane.history, the least a look at the file costs: the median
# CPU time (user + system) and wall time of RUNS runs each, taking turns. Also the file's
# size and its bytes a run. No display is needed.
# Usage: bench/history_cli_bench.sh [BUILD_DIR]   (default build-release)
#   JOBS=1000 RUNS=11 bench/history_cli_bench.sh build
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build-release}" && pwd)
jobs=${JOBS:-1000}
runs=${RUNS:-11}
[ -x "$build/ticklane" ] || { echo "missing $build/ticklane: build it first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for ((i = 1; i <= jobs; i++)); do
    printf '[Job %d]\nCommandLine=/usr/bin/true %d\nMonday=2:30 AM\nHasRunToday=False\n\n' "$i" "$i"
done >"$work/Ticklane.ini"
# 50 runs a job, one a day in January and February 2026, each ended OK three minutes on.
awk -v jobs="$jobs" 'BEGIN {
    print "# Ticklane history 1"
    for (j = 1; j <= jobs; j++)
        for (d = 0; d < 50; d++) {
            m = d < 31 ? 1 : 2; day = d < 31 ? d + 1 : d - 30
            date = sprintf("2026-%02d-%02d", m, day)
            printf "exited\t%sT02:30:03\t%sT02:33:04\t0\t%sT02:30:00\ttime\tJob %d\t\t\n", date, date, date, j
        }
}' >"$work/Ticklane.history"
bytes=$(stat -c %s "$work/Ticklane.history")
lines=$(($(wc -l <"$work/Ticklane.history") - 1))

# One run's CPU and wall seconds, as "cpu wall".
measure() {
    local start end
    start=$(date +%s%N)
    /usr/bin/time -f '%U %S' -o "$work/time" "$@" >/dev/null 2>&1 || true
    end=$(date +%s%N)
    local times
    times=$(tail -n 1 "$work/time")
    awk -v t="$times" -v w=$(((end - start) / 1000)) 'BEGIN { split(t, p, " ");
        printf "%.4f %.4f\n", p[1] + p[2], w / 1e6 }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

: >"$work/history.times"
: >"$work/grep.times"
for ((r = 0; r < runs; r++)); do
    measure "$build/ticklane" --history "" "$work/Ticklane.ini" >>"$work/history.times"
    measure grep -c . "$work/Ticklane.history" >>"$work/grep.times"
done
printf 'history file: %d runs, %d bytes, %.1f bytes a run\n' "$lines" "$bytes" \
    "$(awk -v b="$bytes" -v l="$lines" 'BEGIN { print b / l }')"
printf '%-28s %10s %10s\n' "" "cpu s" "wall s"
for form in history grep; do
    printf '%-28s %10s %10s\n' \
        "$([ $form = history ] && echo "ticklane --history" || echo "grep -c")" \
        "$(cut -d' ' -f1 "$work/$form.times" | median)" "$(cut -d' ' -f2 "$work/$form.times" | median)"
done
