#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real program asked to end by a signal, as kill or a logout (TERM), a closed terminal
# (HUP) or Ctrl+C (INT) asks it, while a job with kept output is still writing. One signal
# a run:
#   EndSignalCheck.sh PROGRAM TERM|HUP|INT
# The program ends as Exit ends it (exit status 0, its results on disk), and the job keeps
# running and writing: all 12 of its lines reach its kept output.
set -euo pipefail
program=$1
signal=$2
source "$(dirname "$0")/../../support/xsession.sh"
source "$(dirname "$0")/../../support/task_file.sh"

# A program folder with one job due on Monday 21 December 2026 at 8:30 AM that writes 12
# lines, one every 0.3 s, and says when it got to its end. It runs on the real clock, not
# the program's fast one.
folder=$x_work/app
mkdir -p "$folder"
x_copy_program "$program" "$folder"
cat >"$folder/slow.sh" <<EOF
#!/bin/sh
for i in 1 2 3 4 5 6 7 8 9 10 11 12; do echo "line \$i"; sleep 0.3; done
touch "$folder/job-ended"
EOF
chmod +x "$folder/slow.sh"
{
    task_job "Slow" "env -u LD_PRELOAD -u FAKETIME $folder/slow.sh" "8:30:00 AM"
    printf 'KeepOutput=True\n'
} >"$folder/Ticklane.ini"
task_settings >"$folder/AppSettings.ini"

# The job's kept output once its second line is there.
output() { ls "$folder/Ticklane.output/slow/"*.txt 2>/dev/null | head -n 1; }
second_line() { local file; file=$(output) && grep -qx 'line 2' "$file"; }

x_start --wm --tray
# The job is started by Run now, Enter on the list's selected row, on the real clock: the
# clock faker, preloaded into a sanitizer build, now and then aborts the program in a timed
# wait of its own making. The signal's action is the default one, as in a terminal, not
# the ignored SIGINT a script's background process is given.
x_spawn app env --default-signal=INT "$folder/ticklane"
app=$x_last_pid
main=$(x_wait_window Ticklane) || fail "the main window did not appear"
x_poll 10 mapped "$main" || fail "the main window is not shown"
press "$main" Return
x_poll 30 second_line || fail "the job's kept output did not reach its second line"

kill "-$signal" "$app"
x_poll 10 ended "$app" || fail "SIG$signal did not end Ticklane"
status=0
wait "$app" || status=$?
[ "$status" -eq 0 ] || fail "after SIG$signal Ticklane ended with status $status, not 0 as Exit"
x_poll 15 test -e "$folder/job-ended" || fail "the job did not get to its end after SIG$signal"
file=$(output)
expected=$(seq 1 12 | sed 's/^/line /')
[ "$(cat "$file")" = "$expected" ] || fail "the kept output is not the job's 12 lines: $(cat "$file")"
grep -q $'^running\t.*\tSlow\t' "$folder/Ticklane.results" ||
    fail "the results do not hold the running job: $(cat "$folder/Ticklane.results")"
echo "end signal check '$signal' passed"
