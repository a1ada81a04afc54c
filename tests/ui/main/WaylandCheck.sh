#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real program on a Wayland desktop (sway, headless), natively through Qt's Wayland
# plugin, started as a user starts it from a folder of its own. Every action is done once,
# after waiting for what lets it land. One case a run:
#   WaylandCheck.sh PROGRAM SAMPLES CASE
#   tray     with waybar's tray: the window shows; Alt+T hides it into the tray (the icon
#            registered with the watcher); the host's call for a click (Activate: headless
#            sway has no pointer to click with) brings it back; Alt+M opens the editor and
#            Alt+A the About box; a second start while the editor is open brings the
#            editor forward, and one while the window is hidden shows it, each handing its
#            activation token on to the compositor and ending; Alt+X ends the program and
#            takes the icon away
#   notray   without any tray: Alt+T minimises the window, which sway cannot do, so it
#            stays a window of the desktop; the jobs run on a sped-up clock; a second start
#            brings it forward and ends
# With TICKLANE_WAYLAND_SHOTS=DIR set, it leaves screenshots of the desktop there.
set -euo pipefail
program=$1
samples=$2
case=$3
source "$(dirname "$0")/../../support/wayland_session.sh"
source "$(dirname "$0")/../../support/task_file.sh"

shots=${TICKLANE_WAYLAND_SHOTS:-}
shot() { [ -z "$shots" ] || w_shot "$shots/$1"; }

# A later start in the same folder with an activation token of its own, as a launcher
# gives one; it hands over to the running one and ends.
second_start() {
    local second
    w_spawn second env XDG_ACTIVATION_TOKEN="$1" QT_QPA_PLATFORM=wayland "$w_app/ticklane"
    second=$w_last_pid
    w_poll 10 ended "$second" || fail "the second start did not end"
    wait "$second" || fail "the second start ended with an error"
}

# The running one asked the compositor to activate its window with that token. Qt's
# Wayland plugin makes the request itself; libwayland's protocol log (WAYLAND_DEBUG) shows
# it, and sway, which made no such token, is free to refuse it.
activated_with() { grep -q "xdg_activation_v1@[0-9]*\.activate(\"$1\"" "$w_work/app.log"; }

# The tray icon's tool tip, as the host reads it, holds that text.
icon_tip_has() {
    w_as gdbus call --session --dest "${1% *}" --object-path "${1#* }" \
        --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem ToolTip |
        grep -qF "$2"
}

case_tray() {
    w_start --tray
    w_app "$program" "$samples"
    w_spawn app env WAYLAND_DEBUG=client QT_QPA_PLATFORM=wayland "$w_app/ticklane"
    local pid=$w_last_pid item
    w_poll 20 w_shown Ticklane || fail "the main window did not show"
    w_tray_item "$pid" && fail "a tray icon before the timer was started"

    w_key Ticklane alt t
    w_poll 10 w_gone Ticklane || fail "Start Timer did not hide the window"
    w_poll 10 w_tray_item "$pid" || fail "no tray icon registered with the watcher"
    item=$(w_tray_item "$pid")
    # What waybar calls when its icon is clicked.
    w_as gdbus call --session --dest "${item% *}" --object-path "${item#* }" \
        --method org.kde.StatusNotifierItem.Activate 0 0 >/dev/null ||
        fail "the icon did not take the click"
    w_poll 10 w_shown Ticklane || fail "a click on the tray icon did not bring the window back"
    w_poll 10 w_focused Ticklane || fail "the window came back without the focus"
    shot wayland-main-window.png

    w_key Ticklane alt m
    w_poll 10 w_shown "INI Settings" || fail "Alt+M did not open the editor"
    w_gone Ticklane || fail "the main window stayed beside the editor"
    shot wayland-editor.png
    # A second start meanwhile brings the editor forward, not the main window beside it.
    local token="ticklane-check-editor-$$-$RANDOM"
    second_start "$token"
    w_poll 10 activated_with "$token" || fail "the second start did not bring the editor forward"
    w_shown "INI Settings" || fail "the editor went away on the second start"
    w_gone Ticklane || fail "the second start showed the main window beside the editor"
    # The user closes it as sway closes any window (its kill binding).
    w_as swaymsg '[app_id="ticklane" title="^INI Settings$"] kill' >/dev/null
    w_poll 10 w_gone "INI Settings" || fail "the editor did not close"
    w_poll 10 w_shown Ticklane || fail "the main window did not come back after the editor"

    w_key Ticklane alt a
    w_poll 10 w_shown "About Ticklane" || fail "Alt+A did not open the About box"
    shot wayland-about.png
    # Enter presses its default button, OK.
    w_as swaymsg '[app_id="ticklane" title="^About Ticklane$"] focus' >/dev/null
    w_poll 5 w_focused "About Ticklane" || fail "the About box did not get the focus"
    w_as wtype -k Return
    w_poll 10 w_gone "About Ticklane" || fail "Enter did not close the About box"

    # Hidden again (the timer ended and started anew), a second start shows it and passes
    # its token on.
    w_key Ticklane alt e
    w_poll 10 icon_tip_has "$item" 'Ticklane is stopped' || fail "Alt+E did not end the timer"
    w_key Ticklane alt t
    w_poll 10 w_gone Ticklane || fail "Start Timer did not hide the window again"
    token="ticklane-check-$$-$RANDOM"
    second_start "$token"
    w_poll 10 w_shown Ticklane || fail "the second start did not show the window"
    w_poll 10 activated_with "$token" || fail "the activation token did not reach the compositor"

    w_key Ticklane alt x
    w_poll 10 ended "$pid" || fail "Exit did not end the program"
    w_tray_item "$pid" && fail "the tray icon outlived the program"
    return 0
}

case_notray() {
    w_start
    w_app "$program"
    mkdir "$w_app/logs"
    # 21 December 2026 is a Monday; the job is due two minutes after the program starts.
    task_job "Morning job" "touch \"$w_app/ran\"" "8:30:00 AM" >"$w_app/Ticklane.ini"
    task_settings "$w_app/logs" >"$w_app/AppSettings.ini"
    chown -R "$w_uid:$w_gid" "$w_app"
    # libfaketime, preloaded so that the program's PID is its own: the clock runs ten times
    # faster, so the 25-second tick comes every 2.5 real seconds.
    local faker
    faker=$(ls /usr/lib/*/faketime/libfaketime.so.1 2>/dev/null | head -n 1) ||
        { echo "SKIP: faketime is not installed" >&2; exit "$w_skip"; }
    w_spawn app env LD_PRELOAD="$faker" FAKETIME='@2026-12-21 08:28:00 x10' \
        WAYLAND_DEBUG=client QT_QPA_PLATFORM=wayland "$w_app/ticklane"
    local pid=$w_last_pid
    w_poll 20 w_shown Ticklane || fail "the main window did not show"

    w_key Ticklane alt t
    # The minimise request reaches the compositor, which has nowhere to put the window.
    w_poll 10 grep -q 'xdg_toplevel@[0-9]*\.set_minimized()' "$w_work/app.log" ||
        fail "Alt+T without a tray did not ask to minimise the window"
    w_poll 60 test -e "$w_app/ran" || fail "the job was not started"
    ended "$pid" && fail "the program ended"
    w_shown Ticklane || fail "the window vanished, leaving no way back to it"
    grep -qx 'HasRunToday=True' "$w_app/Ticklane.ini" || fail "HasRunToday not written"
    shot wayland-notray.png

    local token="ticklane-check-$$-$RANDOM"
    second_start "$token"
    w_poll 10 activated_with "$token" || fail "the second start did not bring the window forward"
    w_shown Ticklane || fail "the window is not shown after the second start"
    ended "$pid" && fail "the second start ended the first"
    return 0
}

"case_${case//-/_}"
echo "Wayland check '$case' passed"
