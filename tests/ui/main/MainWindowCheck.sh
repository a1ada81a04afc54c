#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real program in a real X server, started as a user starts it: a copy of the built
# program in a folder of its own, beside its task and settings files. One case a run:
#   MainWindowCheck.sh PROGRAM SAMPLES tray|missing|notray|faketime
#   tray      the window hides into the tray icon and comes back by a click on it; a
#             second start brings it forward and ends; the close box ends the program
#   missing   without a task file "File not found" shows, and the program ends with it
#   notray    a fixed window with a minimise button; without a tray host, starting the
#             timer leaves it minimised
#   faketime  on a sped-up clock, a job due two minutes after the start runs, is marked
#             and logged
set -euo pipefail
program=$1
samples=$2
case=$3
source "$(dirname "$0")/../../support/xsession.sh"

fail() {
    echo "FAIL: $*" >&2
    for log in "$x_work"/*.log; do echo "--- $log" >&2; cat "$log" >&2; done
    exit 1
}

# A program folder like a user's: the program and, unless told otherwise, the samples.
program_folder() {
    local folder="$x_work/$1"
    mkdir -p "$folder"
    cp "$program" "$folder/ticklane"
    [ "${2:-}" = bare ] || cp "$samples/Ticklane.ini" "$samples/AppSettings.ini" "$folder/"
    echo "$folder"
}

mapped() { xwininfo -id "$1" | grep -q 'IsViewable'; }
unmapped() { ! mapped "$1"; }
ended() { ! kill -0 "$1" 2>/dev/null; }
# Withdrawn (hidden by the program) or iconic (minimised), as the window manager keeps it.
wm_state() { xprop -id "$1" WM_STATE 2>/dev/null | sed -n 's/.*window state: //p'; }
iconic() { [ "$(wm_state "$1")" = Iconic ] && xprop -id "$1" _NET_WM_STATE | grep -q _NET_WM_STATE_HIDDEN; }

# The program's icon window embedded in trayer, as "id x y" (its centre on the screen).
tray_icon() {
    local trayer line
    for trayer in $(xdotool search --class trayer 2>/dev/null); do
        line=$(xwininfo -tree -id "$trayer" | grep '("ticklane" "Ticklane")' | head -n 1) || continue
        [ -n "$line" ] || continue
        # e.g. 0x200010 "Ticklane": ("ticklane" "Ticklane")  22x30+0+0  +1001+737
        echo "$line" | awk '{ split($(NF-1), s, /[x+]/); split($NF, p, /\+/);
                              print $1, p[2] + int(s[1] / 2), p[3] + int(s[2] / 2) }'
        return 0
    done
    return 1
}
# Shown once the tray host has embedded it and mapped it.
has_tray_icon() {
    local icon
    icon=$(tray_icon) || return 1
    mapped "${icon%% *}"
}

press() { xdotool windowactivate --sync "$1" key --clearmodifiers "$2"; }

case_tray() {
    x_start --wm --tray
    local folder id pid
    folder=$(program_folder app)
    x_spawn app "$folder/ticklane"
    pid=$x_last_pid
    id=$(x_wait_window Ticklane) || fail "the main window did not appear"
    has_tray_icon && fail "a tray icon before the timer was started"

    press "$id" alt+t
    x_poll 10 unmapped "$id" || fail "Alt+T did not hide the window"
    x_poll 10 has_tray_icon || fail "no tray icon appeared"
    [ -z "$(wm_state "$id")" ] || [ "$(wm_state "$id")" = Withdrawn ] || fail "window not withdrawn"

    # An icon just embedded may miss a first click while the tray host settles it: click
    # again, a bounded number of times, until the window is back.
    local x y tries
    read -r _ x y < <(tray_icon)
    for ((tries = 0; tries < 10; tries++)); do
        xdotool mousemove "$x" "$y" click 1
        x_poll 1 mapped "$id" && break
    done
    mapped "$id" || fail "a click on the tray icon did not bring the window back"

    # Minimised while the timer runs, it hides again; a second start brings it forward.
    xdotool windowminimize "$id"
    x_poll 10 unmapped "$id" || fail "minimising while running did not hide the window"
    local second
    "$folder/ticklane" >"$x_work/second.log" 2>&1 &
    second=$!
    x_poll 10 ended "$second" || { kill "$second"; fail "the second start did not end"; }
    wait "$second" || fail "the second start ended with an error"
    x_poll 10 mapped "$id" || fail "the second start did not bring the window forward"

    press "$id" alt+F4
    x_poll 10 ended "$pid" || fail "the close box did not end the program"
    has_tray_icon && fail "the tray icon outlived the program"

    # A Ticklane that died leaves its lock and socket behind: the next start runs all the same.
    x_spawn app2 "$folder/ticklane"
    pid=$x_last_pid
    id=$(x_wait_window Ticklane) || fail "no window on the start after the close"
    kill -KILL "$pid"
    wait "$pid" 2>/dev/null || true
    x_spawn app3 "$folder/ticklane"
    id=$(x_wait_window Ticklane) || fail "no window on the start after a crash"
    # It listens on a socket of its own, not the dead one's: a later start reaches it.
    xdotool windowminimize "$id"
    x_poll 10 unmapped "$id" || fail "the window did not minimise"
    "$folder/ticklane" >"$x_work/fourth.log" 2>&1 &
    second=$!
    x_poll 10 ended "$second" || { kill "$second"; fail "the start after a crash did not end"; }
    wait "$second" || fail "the start after a crash ended with an error"
    x_poll 10 mapped "$id" || fail "the start after a crash did not bring the window forward"
}

case_missing() {
    x_start --wm
    local folder id pid
    folder=$(program_folder bare bare)
    x_spawn app "$folder/ticklane"
    pid=$x_last_pid
    id=$(x_wait_window "File not found") || fail "no File not found message"
    xdotool search --onlyvisible --name '^Ticklane$' >/dev/null && fail "the main window showed"
    press "$id" Return
    x_poll 10 ended "$pid" || fail "the program did not end after the message"
}

case_notray() {
    x_start --wm
    local folder id
    folder=$(program_folder app)
    x_spawn app "$folder/ticklane"
    id=$(x_wait_window Ticklane) || fail "the main window did not appear"
    # A fixed size, a minimise button and no maximise button.
    local actions
    actions=$(xprop -id "$id" _NET_WM_ALLOWED_ACTIONS)
    [[ $actions == *_NET_WM_ACTION_MINIMIZE* ]] || fail "no minimise button: $actions"
    [[ $actions != *MAXIMIZE* && $actions != *RESIZE* ]] || fail "resizable or maximisable: $actions"
    press "$id" alt+t
    x_poll 10 iconic "$id" || fail "Alt+T without a tray host did not minimise the window"
    sleep 1 # it must stay minimised, not hide a moment later
    iconic "$id" || fail "the window did not stay minimised (state '$(wm_state "$id")')"
}

case_faketime() {
    x_start --wm --tray
    local folder id
    folder=$(program_folder app bare)
    mkdir "$folder/logs"
    # 21 December 2026 is a Monday; the job is due two minutes after the program starts.
    cat >"$folder/Ticklane.ini" <<INI
[Morning job]
CommandLine=touch "$folder/ran"
WindowMode=0
Monday=8:30:00 AM
Tuesday=
Wednesday=
Thursday=
Friday=
Saturday=
Sunday=
HasRunToday=False
INI
    printf '[Application Settings]\nCreateLog=True\nFolderPath=%s\n' "$folder/logs" >"$folder/AppSettings.ini"
    # libfaketime runs the monotonic clock ten times faster and shortens poll's waits to
    # match, so Qt's 25-second timer fires every 2.5 real seconds.
    x_spawn app faketime -f '@2026-12-21 08:28:00 x10' "$folder/ticklane"
    id=$(x_wait_window Ticklane) || fail "the main window did not appear"
    press "$id" alt+t
    x_poll 60 test -e "$folder/ran" || fail "the job was not started"
    x_poll 10 grep -qx 'HasRunToday=True' "$folder/Ticklane.ini" || fail "HasRunToday not written"
    local log="$folder/logs/log-21-12-2026.txt"
    x_poll 10 test -e "$log" || fail "no log file of the day"
    grep -q '^\[12/21/26 8:30:[0-5][0-9] AM\]$' "$log" || fail "no section of the tick: $(cat "$log")"
    grep -qx 'Morning job="Morning job" was executed successfully.' "$log" ||
        fail "no log entry: $(cat "$log")"
}

"case_$case"
echo "main window check '$case' passed"
