#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Failed starts told through the desktop's notification service: the real program on an
# X11 desktop with a StatusNotifier tray (a session bus of its own, openbox, lxqt-panel)
# and dunst on that bus, on a clock ten times faster (faketime), so that a tick comes at
# the jobs' time soon after Start Timer. Every action is done once. One case a run:
#   NotificationCheck.sh PROGRAM CASE [SHOTS]
#   single      a job whose program is missing: one Notify reaches the service, naming
#               the job and the reason
#   batch       five such jobs due in the same minute: one Notify for the tick, naming the
#               first three with their reasons and counting the other two
#   tick        a job whose program is missing and one that exits 23, due in the same
#               minute: one Notify for the tick, naming both, and no second one after it
#   no-service  a bus with neither a tray nor a notification service: Start Timer
#               minimises the window, the tick starts the good job and flags the failing
#               one, and nothing waits for a service
#   no-bus      the same without any session bus
# SHOTS, when given, is a folder for a picture of the message.
set -euo pipefail
program=$1
case=$2
shots=${3:-}
source "$(dirname "$0")/../../support/xsession.sh"
source "$(dirname "$0")/../../support/dbus_session.sh"

iconic() { [ "$(wm_state "$1")" = Iconic ]; }
notifies() { grep -c 'member=Notify' "$x_work/notify.txt" || true; }
notified() { [ "$(notifies)" -ge 1 ]; }
# The arguments of the first Notify call: summary and body are its 4th and 5th.
notify_args() {
    awk '/member=Notify/ {on = 1; next} on && /^method call|^signal|^method return/ {exit}
         on {print}' "$x_work/notify.txt"
}

# A job at 8:31 on Monday 21 December 2026 for each "name command" line on stdin.
write_jobs() {
    local name command
    : >"$folder/Ticklane.ini"
    while read -r name command; do
        printf '[%s]\nCommandLine=%s\nWindowMode=0\nMonday=8:31:00 AM\nTuesday=\nWednesday=\nThursday=\nFriday=\nSaturday=\nSunday=\nHasRunToday=False\n' \
            "$name" "$command" >>"$folder/Ticklane.ini"
    done
    printf '[Application Settings]\nCreateLog=False\nFolderPath=\n' >"$folder/AppSettings.ini"
}

# The program on a clock that shows 8:30 at its start and runs ten times faster: Start
# Timer well within the first real 9 s leaves a tick in the minute of 8:31.
start_program() {
    x_spawn app faketime -f '@2026-12-21 08:30:00 x10' "$folder/ticklane"
    pid=$x_last_pid
    id=$(x_wait_window Ticklane) || fail "the main window did not appear"
    x_poll 10 sh -c "[ \"\$(xprop -id $id WM_STATE 2>/dev/null | sed -n 's/.*window state: //p')\" = Normal ]" ||
        fail "the main window is not managed"
    press "$id" alt+t
}

desktop_with_services() {
    d_bus_start
    x_start --wm
    d_sni_host_start
    d_notify_start
    d_notify_monitor "$x_work/notify.txt"
    folder="$x_work/app"
    mkdir -p "$folder"
    x_copy_program "$program" "$folder"
}

case_single() {
    desktop_with_services
    write_jobs <<<"Backup /nonexistent/rsync -a /home /mnt"
    start_program
    x_poll 60 notified || fail "no Notify reached the notification service: $(cat "$x_work/notify.txt")"
    local args
    args=$(notify_args)
    grep -qF 'string "Ticklane could not start "Backup""' <<<"$args" ||
        fail "the message does not name the job: $args"
    grep -qF 'string "/nonexistent/rsync: No such file or directory"' <<<"$args" ||
        fail "the message does not give the reason: $args"
    # The service took it: dunst shows it.
    x_poll 10 sh -c '[ "$(dunstctl count displayed)" -ge 1 ]' || fail "dunst shows no message"
    [ -z "$shots" ] || import -window root "$shots/notification.png"
    sleep 1 # a second message for the same failure would be on the bus by now
    [ "$(notifies)" = 1 ] || fail "$(notifies) messages for one failed start"
}

case_batch() {
    desktop_with_services
    # The body is markup to the service: a name with "<" or "&" must come through as it is.
    printf '%s /nonexistent/%s\n' One one Two two 'Copy<home>&mail' three Four four Five five |
        write_jobs
    start_program
    x_poll 60 notified || fail "no Notify reached the notification service: $(cat "$x_work/notify.txt")"
    sleep 1 # the tick's other failures, were they told one by one, would be on the bus by now
    [ "$(notifies)" = 1 ] || fail "$(notifies) messages for the failures of one tick"
    local args
    args=$(notify_args)
    grep -qF 'string "Ticklane could not start 5 jobs"' <<<"$args" || fail "the summary: $args"
    local line
    for line in 'One: /nonexistent/one: No such file or directory' \
        'Two: /nonexistent/two: No such file or directory' \
        'Copy&lt;home&gt;&amp;mail: /nonexistent/three: No such file or directory' 'and 2 more"'; do
        grep -qF "$line" <<<"$args" || fail "the message lacks '$line': $args"
    done
    [ -z "$shots" ] || import -window root "$shots/notification-batch.png"
    return 0
}

case_tick() {
    desktop_with_services
    printf '%s\n' 'Backup /nonexistent/rsync -a /home /mnt' 'Report sh -c "exit 23"' | write_jobs
    start_program
    x_poll 60 notified || fail "no Notify reached the notification service: $(cat "$x_work/notify.txt")"
    local args
    args=$(notify_args)
    grep -qF 'string "2 Ticklane jobs failed"' <<<"$args" || fail "the summary: $args"
    local line
    for line in 'Backup: /nonexistent/rsync: No such file or directory' \
        'Report: ended with exit code 23 at 8:31 AM'; do
        grep -qF "$line" <<<"$args" || fail "the message lacks '$line': $args"
    done
    [ -z "$shots" ] || import -window root "$shots/notification-tick.png"
    # A message told apart, or one waiting for the first to have shown (10 s on the
    # program's clock, 1 s here), would be on the bus by now.
    sleep 3
    [ "$(notifies)" = 1 ] || fail "$(notifies) messages for one tick: $(cat "$x_work/notify.txt")"
}

# No tray, no notification service: the tick goes on, and no step waits for either.
without_services() {
    x_start --wm
    folder="$x_work/app"
    mkdir -p "$folder"
    x_copy_program "$program" "$folder"
    write_jobs <<EOF
Missing /nonexistent/rsync
Good touch $folder/ran
EOF
    local started
    started=$(date +%s%N)
    start_program
    x_poll 10 iconic "$id" || fail "without a tray Start Timer did not minimise the window"
    # Qt asks the bus for a watcher when the icon is made; a bus that is not there must
    # not hold Start Timer up (a D-Bus time-out is 25 s; the real clock counts here).
    local took=$((($(date +%s%N) - started) / 1000000))
    ((took < 5000)) || fail "start and Start Timer took $took ms"
    x_poll 60 test -e "$folder/ran" || fail "the good job was not started"
    x_poll 10 sh -c "grep -A10 '^\[Missing\]' '$folder/Ticklane.ini' | grep -qx 'HasRunToday=True'" ||
        fail "the failing job was not flagged"
    ended "$pid" && fail "the program ended"
    return 0
}

case_no_service() {
    d_bus_start
    without_services
}

case_no_bus() {
    unset DBUS_SESSION_BUS_ADDRESS
    without_services
}

"case_${case//-/_}"
echo "notification check '$case' passed"
