#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real program under Xvfb with a window manager: Alt+A on the main window opens the
# About box, a second Alt+A keeps it the only one, and Esc closes it.
#   AboutWindowCheck.sh PROGRAM SAMPLES [--shot FILE]   (FILE: a PNG of the box, framed)
set -euo pipefail
program=$1
samples=$2
shot=${4:-}
source "$(dirname "$0")/../../support/xsession.sh"

x_start --wm
x_copy_program "$program" "$x_work"
cp "$samples/Ticklane.ini" "$samples/AppSettings.ini" "$x_work/"
x_spawn ticklane "$x_work/ticklane"
main=$(x_wait_window Ticklane)

# Keys are typed into the focused window (XTEST) once it is active: chained after
# windowactivate, xdotool would send them as synthetic events, which Qt may ignore.
press() {
    xdotool windowactivate --sync "$1"
    xdotool key --clearmodifiers "$2"
}

press "$main" alt+a
about=$(x_wait_window "About Ticklane")
press "$main" alt+a
x_poll 10 sh -c "xdotool search --onlyvisible --name '^About Ticklane\$' | wc -l | grep -qx 1"
if [ -n "$shot" ]; then
    # The frame is drawn once the window manager has given its extents.
    x_poll 10 sh -c "xprop -id $about _NET_FRAME_EXTENTS | grep -q ="
    x_shot_window "$about" "$shot"
fi

# Esc goes to the window that has the focus: wait until the window manager has given it to
# the box, then press it once.
x_poll 10 sh -c "[ \"\$(xdotool getactivewindow)\" = $about ]" ||
    { echo "the About box did not get the focus" >&2; exit 1; }
xdotool key --clearmodifiers Escape
x_poll 10 sh -c "! xdotool search --onlyvisible --name '^About Ticklane\$'" ||
    { echo "Esc did not close the About box" >&2; exit 1; }
echo "About box check passed"
