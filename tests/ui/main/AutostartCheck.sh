#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real program started as a login starts it, "ticklane --start", with nobody pressing
# anything afterwards. One case a run:
#   AutostartCheck.sh PROGRAM tray|notray
#   tray    the window never shows, the tray icon does, and a job due at the next tick
#           runs; a second start with --start hands over to it and ends
#   notray  without a tray host the window is minimised and the job runs all the same
set -euo pipefail
program=$1
case=$2
source "$(dirname "$0")/../../support/xsession.sh"
source "$(dirname "$0")/../../support/task_file.sh"

iconic() { [ "$(wm_state "$1")" = Iconic ]; }
# The main window, once the window manager manages it (shown or minimised, not hidden);
# prints its id. The tray icon bears the same title but is the tray host's, not managed.
main_window() {
    local id
    for id in $(xprop -root _NET_CLIENT_LIST | sed -n 's/.*# //p' | tr -d ','); do
        xprop -id "$id" WM_NAME 2>/dev/null | grep -q '= "Ticklane"$' && { echo "$id"; return 0; }
    done
    return 1
}

# A program folder with one job, due on Monday 21 December 2026 at 8:30 AM.
folder=$x_work/app
mkdir -p "$folder"
x_copy_program "$program" "$folder"
task_job "Morning job" "touch \"$folder/ran\"" "8:30:00 AM" >"$folder/Ticklane.ini"
task_settings >"$folder/AppSettings.ini"

# The clock starts 30 seconds before the job's minute and runs ten times faster (Qt's
# 25-second timer fires every 2.5 real seconds), so the second tick finds the job due.
# The time faker is preloaded by hand, not by its wrapper, so that the process started
# is the program itself.
faker=$(ls /usr/lib/*/faketime/libfaketime.so.1 | head -n 1)
start_at_login() {
    x_spawn app env LD_PRELOAD="$faker" FAKETIME='@2026-12-21 08:29:30 x10' "$folder/ticklane" --start
    app=$x_last_pid
}

case_tray() {
    x_start --wm --tray
    start_at_login
    x_poll 20 has_tray_icon || fail "no tray icon appeared after a start with --start"
    x_poll 30 test -e "$folder/ran" || fail "the job was not started"
    grep -qx 'HasRunToday=True' "$folder/Ticklane.ini" || fail "HasRunToday not written"
    main_window >/dev/null && fail "the main window showed: it belongs hidden behind the tray icon"

    # A second start, as a second login entry or a start by hand, hands over to the running
    # one and ends at once, so no job ever runs twice, and the window that was never shown
    # comes forward.
    local second
    "$folder/ticklane" --start >"$x_work/second.log" 2>&1 &
    second=$!
    x_poll 10 ended "$second" || { kill "$second"; fail "the second start did not end"; }
    wait "$second" || fail "the second start ended with an error"
    kill -0 "$app" 2>/dev/null || fail "the first Ticklane ended with the second start"
    local id
    x_poll 10 main_window || fail "the second start did not bring the window forward"
    id=$(main_window)
    x_poll 10 mapped "$id" || fail "the window brought forward is not mapped"
    [ "$(wm_state "$id")" = Normal ] || fail "the window brought forward is '$(wm_state "$id")', not normal"
}

case_notray() {
    x_start --wm
    start_at_login
    local id
    x_poll 20 main_window || fail "without a tray the main window did not appear"
    id=$(main_window)
    x_poll 10 iconic "$id" || fail "without a tray the window is not minimised (state '$(wm_state "$id")')"
    x_poll 30 test -e "$folder/ran" || fail "the job was not started"
    iconic "$id" || fail "the window did not stay minimised (state '$(wm_state "$id")')"
}

"case_$case"
echo "autostart check '$case' passed"
