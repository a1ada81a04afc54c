# SPDX-License-Identifier: MIT
# Sourced by the process benchmarks after tests/support/xsession.sh: clock readings, the
# start-up figure and the idle program folder they share.

now_us() { echo $(($(date +%s%N) / 1000)); }

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Microseconds from the start of PROGRAM until a visible window titled TITLE exists,
# polled as fast as xdotool answers (a few milliseconds a call); the program is ended.
# With REPORT, that command is run instead of printing the figure, with the microseconds
# and the program's PID, while the program still runs.
startup_us() {
    local title=$1 program=$2 report=${3:-} start pid deadline wall
    start=$(now_us)
    "$program" >/dev/null 2>&1 &
    pid=$!
    deadline=$((start + 20000000))
    until xdotool search --onlyvisible --name "^$title\$" >/dev/null 2>&1; do
        (($(now_us) < deadline)) || { kill "$pid"; echo "no window '$title'" >&2; return 1; }
    done
    wall=$(($(now_us) - start))
    if [ -n "$report" ]; then "$report" "$wall" "$pid"; else echo "$wall"; fi
    kill "$pid"
    wait "$pid" 2>/dev/null || true
}

# The median start-ups of Ticklane (window "Ticklane") and the minimal program (window
# "Minimal") over RUNS runs, as "ticklane_us minimal_us". The two alternate, so that both
# see the same machine; the first run of each (disk cache, fontconfig) is not counted.
startup_pair() {
    local ticklane=$1 minimal=$2 runs=$3 r t_runs=() m_runs=()
    startup_us Ticklane "$ticklane" >/dev/null
    startup_us Minimal "$minimal" >/dev/null
    for ((r = 0; r < runs; r++)); do
        t_runs+=("$(startup_us Ticklane "$ticklane")")
        m_runs+=("$(startup_us Minimal "$minimal")")
    done
    echo "$(printf '%s\n' "${t_runs[@]}" | median) $(printf '%s\n' "${m_runs[@]}" | median)"
}

# A program folder as a user has it: a copy of PROGRAM beside a task file of JOBS jobs
# (nine entries each) that are never due during a run, their time twelve hours away, and
# settings with no run log.
idle_program_folder() {
    local folder=$1 program=$2 jobs=$3 later i day
    mkdir -p "$folder"
    x_copy_program "$program" "$folder"
    later=$(date -d '+12 hours' '+%-I:%M:00 %p')
    for ((i = 1; i <= jobs; i++)); do
        printf '[Job %d]\nCommandLine=/usr/bin/true %d\nWindowMode=1\n' "$i" "$i"
        for day in Monday Tuesday Wednesday Thursday Friday Saturday Sunday; do
            printf '%s=%s\n' "$day" "$later"
        done
        printf 'HasRunToday=False\n\n'
    done >"$folder/Ticklane.ini"
    printf '[Application Settings]\nCreateLog=False\nFolderPath=\n' >"$folder/AppSettings.ini"
}
