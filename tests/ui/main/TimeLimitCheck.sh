#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real program with a job limited to one minute: `sleep 600` started at its time is
# gone a minute later, the results and the run log say it was stopped by its limit, and
# `ticklane --status` says so. The program's clock runs ten times faster; the job's sleep
# runs on the real one.
#   TimeLimitCheck.sh PROGRAM
set -euo pipefail
program=$1
source "$(dirname "$0")/../../support/xsession.sh"

x_start --wm --tray
folder="$x_work/app"
mkdir -p "$folder/logs"
x_copy_program "$program" "$folder"
# 21 December 2026 is a Monday; the clock starts at 11:50 PM.
cat >"$folder/Ticklane.ini" <<INI
[Sleeper]
CommandLine=env -u LD_PRELOAD -u FAKETIME sleep 600
WindowMode=0
Monday=11:51:00 PM
TimeLimit=0:01
HasRunToday=False
INI
printf '[Application Settings]\nCreateLog=True\nFolderPath=%s\n' "$folder/logs" \
    >"$folder/AppSettings.ini"
x_spawn app env LD_PRELOAD=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1 \
    FAKETIME="@2026-12-21 23:50:00 x10" "$folder/ticklane" --start
x_poll 10 has_tray_icon || fail "no tray icon appeared"

# The sleep runs in a session of its own: found by its command line, ended at exit if the
# check fails.
sleeper() { pgrep -f -x 'sleep 600' | head -1; }
x_poll 30 sleeper || fail "the job did not start: $(cat "$folder/Ticklane.results" 2>&1)"
pid=$(sleeper)
trap 'kill "$pid" 2>/dev/null || true; x_cleanup' EXIT
grep -q '^running' "$folder/Ticklane.results" || fail "not running: $(cat "$folder/Ticklane.results")"

gone() { ! kill -0 "$pid" 2>/dev/null || grep -q '^State:.Z' "/proc/$pid/status" 2>/dev/null; }
# A minute of the program's clock is six seconds; the check allows three times that.
x_poll 20 gone || fail "sleep 600 still runs past its limit"
stopped() { grep -q '^stopped' "$folder/Ticklane.results"; }
x_poll 10 stopped || fail "no stop on record: $(cat "$folder/Ticklane.results")"
# Stopped when it had run a minute of the program's clock: its start and end a minute apart.
read -r started ended < <(awk -F'\t' '/^stopped/ {print $2, $3}' "$folder/Ticklane.results")
ran=$(($(date -d "${ended/T/ }" +%s) - $(date -d "${started/T/ }" +%s)))
((ran >= 60 && ran <= 75)) || fail "stopped after $ran s of the program's clock, not about 60"

rc=0
status=$("$folder/ticklane" --status) || rc=$?
[ "$rc" = 1 ] || fail "--status ended with $rc, not 1 (a stop by the limit is a bad end): $status"
grep -q '^Sleeper  *stopped after 0:01 (time limit)' <<<"$status" || fail "--status: $status"
grep -q '"Sleeper" was stopped after 0:01 (time limit).' "$folder/logs/log-21-12-2026.txt" ||
    fail "the run log: $(cat "$folder/logs/log-21-12-2026.txt")"
grep -q $'^stopped\t.*\ttime\tSleeper\ttime limit\t' "$folder/Ticklane.history" ||
    fail "the history: $(cat "$folder/Ticklane.history")"
echo "time limit check passed"
