#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real program on a sped-up clock over three days, started as a login starts it: a
# job runs each night and its second run exits 23. The History window, opened once from
# the tray menu and read as a screen reader reads it, and `ticklane --history` both show
# two runs that ended OK and one that ended with exit code 23, and the day's run log holds
# the bad end beside the start.
#   HistoryCheck.sh PROGRAM
set -euo pipefail
program=$1
source "$(dirname "$0")/../../support/xsession.sh"
source "$(dirname "$0")/../../support/a11y.sh"

x_start --wm --tray
a11y_start
folder="$x_work/app"
mkdir -p "$folder/logs"
x_copy_program "$program" "$folder"
# 21 December 2026 is a Monday. The job runs at 11:58 PM on Monday and just after midnight
# on Tuesday and Wednesday, so that three days take a little over one; a counter beside it
# makes the second run exit 23.
cat >"$folder/Ticklane.ini" <<INI
[Backup]
CommandLine=sh -c 'n=\$(cat "\$0" 2>/dev/null || echo 0); n=\$((n + 1)); echo \$n >"\$0"; [ \$n != 2 ] || exit 23' $folder/count
WindowMode=0
Monday=11:58:00 PM
Tuesday=12:02:00 AM
Wednesday=12:02:00 AM
HasRunToday=False
INI
printf '[Application Settings]\nCreateLog=True\nFolderPath=%s\nHistoryRuns=50\n' \
    "$folder/logs" >"$folder/AppSettings.ini"
# The clock 2000 times faster (a tick every 12.5 ms), from an hour and a half before the
# first run: a start that takes two seconds (a sanitizer build on a busy machine) still
# comes before it. The timer starts at once.
x_spawn app env LD_PRELOAD=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1 \
    FAKETIME="@2026-12-21 22:30:00 x2000" "$folder/ticklane" --start
x_poll 10 has_tray_icon || fail "no tray icon appeared"

three_ended() { [ "$(grep -c '^exited' "$folder/Ticklane.history" 2>/dev/null)" = 3 ]; }
x_poll 90 three_ended || fail "three runs did not end: $(cat "$folder/Ticklane.history" 2>&1)"

# The tray menu's History... by its access key.
read -r _ x y < <(tray_icon)
xdotool mousemove "$x" "$y" click 3
# The menu is the program's only window shown while the timer runs.
menu_shown() { xdotool search --onlyvisible --class ticklane >/dev/null 2>&1; }
x_poll 10 menu_shown || fail "the tray menu did not open"
xdotool key h
id=$(x_wait_window "History of all jobs") || fail "the History window did not appear"
x_poll 10 mapped "$id" || fail "the History window is not shown"

texts_ready() { [ "$(window_texts | grep -c '^ended OK at ')" = 2 ]; }
x_poll 10 texts_ready || fail "the window does not show two runs ended OK: $(window_texts)"
texts=$(window_texts)
[ "$(grep -c '^ended with exit code 23 at 12:02 AM$' <<<"$texts")" = 1 ] ||
    fail "the window does not show one run that ended with exit code 23: $texts"
for name in Job 'Due at' 'Started at' 'Started late by' 'Ended at' Took Result 'Started by'; do
    grep -qx "$name" <<<"$texts" || fail "no column named '$name': $texts"
done
x_shot_window "$id" "$x_work/history.png"
[ -n "${HISTORY_SHOT:-}" ] && cp "$x_work/history.png" "$HISTORY_SHOT"

rc=0
listed=$("$folder/ticklane" --history) || rc=$?
[ "$rc" = 0 ] || fail "--history ended with $rc, not 0 (the newest run ended OK): $listed"
[ "$(grep -c 'ended OK at' <<<"$listed")" = 2 ] || fail "--history: not two runs ended OK: $listed"
[ "$(grep -c 'ended with exit code 23 at 12:02 AM' <<<"$listed")" = 1 ] ||
    fail "--history: not one run that ended with exit code 23: $listed"
[ "$(sed -n 2p <<<"$listed" | awk '{print $1}')" = Backup ] || fail "--history: $listed"
grep -q '^Backup .*12/23/26 12:02:00 AM .*ended OK' <<<"$listed" ||
    fail "--history does not list Wednesday's run first: $listed"

log="$folder/logs/log-22-12-2026.txt"
grep -qx 'Backup="Backup" was executed successfully.' "$log" || fail "no start entry: $(cat "$log")"
grep -qx 'Backup="Backup" ended with exit code 23.' "$log" || fail "no bad end entry: $(cat "$log")"
# Its own section, after the start's, in the start entry's form.
awk '/^\[/ {s = $0} /ended with exit code 23/ {print s}' "$log" |
    grep -q '^\[12/22/26 12:0[2-9]:[0-5][0-9] AM\]$' || fail "the bad end's section: $(cat "$log")"
for day in 21-12-2026 23-12-2026; do
    grep -q 'ended with' "$folder/logs/log-$day.txt" && fail "a good run logged a bad end"
done
echo "history check passed"
