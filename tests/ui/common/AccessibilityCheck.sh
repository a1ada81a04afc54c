#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real program under Xvfb with a window manager, read over the accessibility bus as a
# screen reader reads it (a session bus of its own). One case a run:
#   AccessibilityCheck.sh PROGRAM SAMPLES CASE
#   windows    every window's tree (main window, output viewer, About box, editor browsing
#              and adding, a refusal, the delete confirmation) with its role; no control
#              without a name, named by a symbol, or sharing its name with another. Enter
#              on the row the list selected as it took the focus runs the job, and the
#              reader hears the row change; Shift+F10 opens the row's menu
#   keys       Space and Enter on a "+" and a reader's Press on a "-" step that day once;
#              Up/Down a minute and Page Up/Page Down an hour on a day's field, an empty
#              one from the current time rounded to the minute
#   hints      the title bar buttons each window asks for (xprop): the main window a
#              minimise button and no maximise button, the editor and the About box none
#   contrast   the About box's texts in a dark palette (a KDE colour scheme) at 192 dpi,
#              measured from a screenshot: at least 4.5:1 each
set -euo pipefail
program=$1
samples=$2
case=$3
here=$(dirname "$0")
source "$here/../../support/xsession.sh"
source "$here/../../support/dbus_session.sh"
source "$here/../../support/dark_desktop.sh"
source "$here/../../support/task_file.sh"
reader() { /usr/bin/python3 "$here/../../support/atspi.py" "$@" 2>/dev/null; }

# A program folder with one job that keeps its output and a second one, on a clock that
# stands still at Monday 21 December 2026 12:00:20 (the timers run on).
start_program() {
    folder="$x_work/app"
    mkdir -p "$folder"
    x_copy_program "$program" "$folder"
    cp "$samples/AppSettings.ini" "$folder/"
    {
        task_job Echo "echo hello" "5:00:00 PM"
        echo KeepOutput=True
        task_job Backup true "8:30:00 AM"
    } >"$folder/Ticklane.ini"
    x_spawn app env FAKETIME_DONT_FAKE_MONOTONIC=1 "$@" faketime -f '2026-12-21 12:00:20' "$folder/ticklane"
    main=$(x_wait_window Ticklane) || fail "the main window did not appear"
    x_poll 10 sh -c "[ \"\$(xdotool getactivewindow)\" = $main ]" || fail "the main window has no focus"
}

# Waits until the reader sees the window, then checks its tree and its role.
check_window() {
    local title=$1 role=$2 tree
    x_poll 10 sh -c "/usr/bin/python3 '$here/../../support/atspi.py' role '$title' >/dev/null 2>&1" ||
        fail "the reader does not see '$title'"
    echo "=== $title"
    tree=$(reader tree "$title") || { echo "$tree"; fail "'$title' has controls a reader cannot tell apart"; }
    echo "$tree"
    [ "$(reader role "$title")" = "$role" ] || fail "'$title' is a $(reader role "$title"), not a $role"
}

# Keys go to the focused window (XTEST), once the window manager has given it the focus.
key_to() {
    local id=$1
    shift
    x_poll 10 sh -c "[ \"\$(xdotool getactivewindow)\" = $id ]" || fail "window $id has no focus"
    xdotool key --clearmodifiers "$@"
}

case_windows() {
    x_start --wm
    d_bus_start
    d_a11y_start
    # Listening before the program starts, so that its bridge sends the name changes.
    setsid /usr/bin/python3 "$here/../../support/atspi.py" listen "$x_work/names" \
        >"$x_work/listen.log" 2>&1 &
    x_pids+=("$!")
    x_poll 10 grep -qx listening "$x_work/names" || fail "the listener did not start"
    start_program
    check_window Ticklane frame
    # The list took the focus at the start and selected its row: Enter runs the job, and
    # the reader is told that the row's words changed.
    key_to "$main" Return
    x_poll 10 grep -q '^Echo, ended OK' "$x_work/names" ||
        fail "no name change of the row after Run now: $(cat "$x_work/names")"
    key_to "$main" shift+F10
    x_poll 10 sh -c "xdotool search --onlyvisible --class ticklane | wc -l | grep -qv '^1$'" ||
        fail "Shift+F10 opened no menu"
    xdotool key o
    local output title
    # Titled by the run: "Echo, 5:00 PM today, ended OK".
    output=$(x_wait_window 'Echo, .* today, ended OK') || fail "no output window"
    title=$(xdotool getwindowname "$output")
    check_window "$title" dialog
    key_to "$output" Escape
    x_poll 10 sh -c "! xdotool search --onlyvisible --name '^Echo, .* today, ended OK'" ||
        fail "the output window stayed"

    key_to "$main" alt+a
    local about
    about=$(x_wait_window "About Ticklane") || fail "no About box"
    check_window "About Ticklane" dialog
    local tree
    tree=$(reader tree "About Ticklane")
    grep -q "^  link 'Web site' (https://.*) \[showing focusable" <<<"$tree" ||
        fail "the web site is no focusable link"
    key_to "$about" Escape

    key_to "$main" alt+m
    local editor
    editor=$(x_wait_window "INI Settings") || fail "no editor"
    check_window "INI Settings" dialog
    reader press "INI Settings" "New job"
    x_poll 10 sh -c "/usr/bin/python3 '$here/../../support/atspi.py' tree 'INI Settings' 2>/dev/null | grep -q \"push button 'Cancel' \\[showing\""
    echo "(adding)"
    check_window "INI Settings" dialog
    # A description the task file cannot hold is refused with a message.
    key_to "$editor" B a d equal
    reader press "INI Settings" OK
    local refusal
    refusal=$(x_wait_window "Invalid description") || fail "no refusal"
    check_window "Invalid description" alert
    key_to "$refusal" Return
    x_poll 10 sh -c "! xdotool search --onlyvisible --name '^Invalid description\$'"
    reader press "INI Settings" Cancel
    x_poll 10 sh -c "/usr/bin/python3 '$here/../../support/atspi.py' tree 'INI Settings' 2>/dev/null | grep -q \"push button 'Delete' \\[showing\""
    reader press "INI Settings" Delete
    local confirm
    confirm=$(x_wait_window "Please confirm") || fail "no confirmation"
    check_window "Please confirm" alert
    key_to "$confirm" Escape
    x_poll 10 sh -c "! xdotool search --onlyvisible --name '^Please confirm\$'"
    grep -q '^\[Echo\]' "$folder/Ticklane.ini" || fail "No deleted the job"
}

# The text of a field of the editor, as the reader reads it.
field() { reader text "INI Settings" "$1"; }
expect_field() {
    x_poll 5 sh -c "[ \"\$(/usr/bin/python3 '$here/../../support/atspi.py' text 'INI Settings' '$1' 2>/dev/null)\" = '$2' ]" ||
        fail "$3: $1 shows '$(field "$1")', not '$2'"
}

case_keys() {
    x_start --wm
    d_bus_start
    d_a11y_start
    start_program
    key_to "$main" alt+m
    local editor
    editor=$(x_wait_window "INI Settings") || fail "no editor"
    expect_field Monday "5:00:00 PM" "the editor's first job"
    reader focus "INI Settings" "Monday: one second later"
    key_to "$editor" space
    expect_field Monday "5:00:01 PM" "Space on Monday's +"
    key_to "$editor" Return
    expect_field Monday "5:00:02 PM" "Enter on Monday's +"
    reader press "INI Settings" "Monday: one second earlier"
    expect_field Monday "5:00:01 PM" "the reader's Press on Monday's -"
    reader focus "INI Settings" Monday
    key_to "$editor" Up
    expect_field Monday "5:01:01 PM" "Up on Monday"
    key_to "$editor" Prior
    expect_field Monday "6:01:01 PM" "Page Up on Monday"
    key_to "$editor" Next Down
    expect_field Monday "5:00:01 PM" "Page Down and Down on Monday"
    reader focus "INI Settings" Tuesday
    key_to "$editor" Up
    expect_field Tuesday "12:01:00 PM" "Up on an empty Tuesday at 12:00:20 PM"
}

# The Motif hints a window asks for: its functions, as a number.
motif_functions() {
    xprop -id "$1" _MOTIF_WM_HINTS | sed -n 's/.*= *//p' | tr -d ' ' | cut -d, -f2
}

case_hints() {
    x_start --wm
    start_program
    local functions
    # Functions: 4 move, 2 resize, 8 minimise, 16 maximise, 32 close.
    functions=$(motif_functions "$main")
    ((functions & 8)) || fail "the main window asks for no minimise button ($functions)"
    ((functions & 16)) && fail "the main window asks for a maximise button ($functions)"
    xprop -id "$main" _NET_WM_ALLOWED_ACTIONS | grep -q MAXIMIZE && fail "openbox lets the main window maximise"
    key_to "$main" alt+a
    local about
    about=$(x_wait_window "About Ticklane") || fail "no About box"
    functions=$(motif_functions "$about")
    ((functions & (8 | 16 | 32))) && fail "the About box asks for title bar buttons ($functions)"
    key_to "$about" Escape
    key_to "$main" alt+m
    local editor
    editor=$(x_wait_window "INI Settings") || fail "no editor"
    functions=$(motif_functions "$editor")
    ((functions & (8 | 16 | 32))) && fail "the editor asks for title bar buttons ($functions)"
    xprop -id "$editor" _NET_WM_ALLOWED_ACTIONS | grep -q MAXIMIZE && fail "openbox lets the editor maximise"
    echo "main $(xprop -id "$main" _MOTIF_WM_HINTS); editor $(xprop -id "$editor" _MOTIF_WM_HINTS)"
}

# The contrast of a text on the screen: within its box, the commonest colour is taken as
# the background and the pixel farthest from it in luminance as the text.
contrast_of() {
    local file=$1 x y w h
    read -r x y w h
    convert "$file" -crop "${w}x${h}+${x}+${y}" +repage -depth 8 txt:- | /usr/bin/python3 -c '
import re, sys, collections
def lum(c):
    v = [x / 255 for x in c]
    v = [x / 12.92 if x <= 0.04045 else ((x + 0.055) / 1.055) ** 2.4 for x in v]
    return 0.2126 * v[0] + 0.7152 * v[1] + 0.0722 * v[2]
pixels = [tuple(map(int, m.groups())) for m in
          (re.search(r"\((\d+),(\d+),(\d+)", line) for line in sys.stdin) if m]
background = collections.Counter(pixels).most_common(1)[0][0]
lb = lum(background)
text = max(pixels, key=lambda p: abs(lum(p) - lb))
lt = lum(text)
print("%.2f" % ((max(lb, lt) + 0.05) / (min(lb, lt) + 0.05)), background, text)'
}

case_contrast() {
    x_start --wm
    d_bus_start
    d_a11y_start
    dark_desktop "$x_work/config"
    start_program "${dark_env[@]}" QT_FONT_DPI=192
    key_to "$main" alt+a
    local about
    about=$(x_wait_window "About Ticklane") || fail "no About box"
    x_poll 10 sh -c "xprop -id $about _NET_FRAME_EXTENTS | grep -q ="
    x_shot_window "$about" "$x_work/about.png"
    # The window's own area, where the reader places its controls.
    import -window "$about" "$x_work/client.png"
    local text ratio failed=0
    for text in Ticklane "Version" Copyright Support Ideas "Web site"; do
        read -r ratio rest < <(reader extents "About Ticklane" "$text" | contrast_of "$x_work/client.png") ||
            fail "no text '$text' in the About box"
        echo "$text: $ratio:1 (background, text: $rest)"
        awk -v r="$ratio" 'BEGIN {exit !(r < 4.5)}' && failed=1
    done
    ((failed == 0)) || fail "a text of the About box reads at less than 4.5:1"
    [ -z "${SHOT:-}" ] || cp "$x_work/about.png" "$SHOT"
}

"case_$case"
echo "accessibility check '$case' passed"
