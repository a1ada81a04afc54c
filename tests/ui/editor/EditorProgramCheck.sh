#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Drives the real program's task editor in a real X server, with a window manager, by its
# keys (and the spinner and OK buttons by their place), and checks what reaches
# Ticklane.ini. The program handles input in order, so keys need no waits between them;
# only message boxes and the spinner's loop, which pump events themselves, are waited for.
#   EditorProgramCheck.sh PROGRAM SAMPLES add            a job added is the last section
#   EditorProgramCheck.sh PROGRAM SAMPLES rename-delete  a rename, a refused one, a delete
set -euo pipefail
program=$1
samples=$2
scenario=$3
source "$(dirname "$0")/../../support/xsession.sh"

fail() {
    echo "FAIL: $*" >&2
    if [ -f "$x_work/expected.ini" ]; then
        diff "$x_work/expected.ini" "$app/Ticklane.ini" >&2 || true
    fi
    cat "$x_work/ticklane.log" >&2 || true
    exit 1
}

# Sends keys to a window once it has the focus.
keys() {
    local window=$1
    shift
    xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
    xdotool key --clearmodifiers --delay 40 "$@"
}

# Replaces the text of the focused field.
retype() {
    xdotool key --clearmodifiers ctrl+a BackSpace
    xdotool type --delay 20 "$1"
}

tabs() {
    local n=$1 key=${2:-Tab} i
    for ((i = 0; i < n; i++)); do xdotool key --clearmodifiers "$key"; done
}

file_is() {
    cmp -s "$1" "$app/Ticklane.ini"
}

visible() {
    xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1
}

gone() {
    ! visible "$1"
}

# The editor's client area on the screen: x y width height.
client_area() {
    xwininfo -id "$editor" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
        /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}'
}

# Clicks a mouse button at a point of the editor given in twips of its client area, as
# its layout table places controls.
click_at() {
    local button=$1 left=$2 top=$3 x y w h
    read -r x y w h < <(client_area)
    xdotool mousemove $((x + left * w / 4680)) $((y + top * h / 5430)) click "$button"
}

# A checksum of what the screen shows of a weekday's time field (its top in twips). The
# spinner buttons overlap the field's right end: leave that out, so that a button's pressed
# look is not taken for the field's step.
field_looks() {
    local top=$1 x y w h
    read -r x y w h < <(client_area)
    import -window root -crop "$((960 * w / 4680))x$((285 * h / 5430))+$((x + 3285 * w / 4680))+$((y + top * h / 5430))" \
        +repage rgb:- | md5sum
}

field_changed() {
    [ "$(field_looks "$1")" != "$2" ]
}

# Clicks a spinner button and waits until the day's field, which has no focus and so no
# blinking cursor, shows the step: the loop pumps events, so a click sent sooner would
# run inside it.
spin_click() {
    local button=$1 left=$2 top=$3 field_top=$4 before
    before=$(field_looks "$field_top")
    click_at "$button" "$left" "$top"
    x_poll 5 field_changed "$field_top" "$before" || fail "the spinner did not step the field"
}

x_start --wm
app="$x_work/app"
mkdir "$app"
x_copy_program "$program" "$app"
cp "$samples/Ticklane.ini" "$samples/AppSettings.ini" "$app/"

if [ "$scenario" = rename-delete ]; then
    cat >>"$app/Ticklane.ini" <<'EOF'

[Weekly report]
CommandLine=make -C /srv/reports
WindowMode=2
Monday=
Tuesday=
Wednesday=
Thursday=
Friday=4:00:00 PM
Saturday=
Sunday=
HasRunToday=True
EOF
fi
cp "$app/Ticklane.ini" "$x_work/start.ini"

x_spawn ticklane "$app/$(basename "$program")"
main=$(x_wait_window Ticklane)
keys "$main" alt+m
editor=$(x_wait_window "INI Settings")
x_poll 10 gone Ticklane || fail "the main window stayed visible"
xdotool windowactivate --sync "$editor" >/dev/null 2>&1 || true

case $scenario in
add)
    # The focus starts in Sunday; thirteen tabs lead to "N".
    tabs 13
    xdotool key --clearmodifiers space
    # New-section mode puts the focus in Description.
    retype "Nightly copy"
    tabs 1 shift+Tab # Saturday
    retype "9:15:00 PM"
    tabs 1 shift+Tab # Friday
    retype "7:00:00 AM"
    tabs 4 shift+Tab # Monday
    retype "6:45:00 AM"
    tabs 7 # WindowMode
    retype "0"
    tabs 2 # past Keep output to CommandLine
    retype "touch /tmp/nightly"
    # A click on Saturday's "+" steps its time one second forward, one with the right
    # button on Friday's "-" one second back.
    spin_click 1 4357 2235 2180
    spin_click 3 4357 2040 1840
    click_at 1 4207 5167 # OK
    {
        cat "$x_work/start.ini"
        # Set apart by a blank line as the sample's jobs are, its keys in screen order.
        printf '%s\n' "" "[Nightly copy]" "CommandLine=touch /tmp/nightly" "WindowMode=0" \
            "Monday=6:45:00 AM" "Tuesday=" "Wednesday=" "Thursday=" "Friday=6:59:59 AM" \
            "Saturday=9:15:01 PM" "Sunday=" "HasRunToday=False"
    } >"$x_work/expected.ini"
    x_poll 10 file_is "$x_work/expected.ini" || fail "the new job is not the last section"

    # OK again, now browsing: saves the first job unchanged and closes the editor.
    click_at 1 4207 5167
    x_wait_window Ticklane >/dev/null || fail "the main window did not come back"
    x_poll 10 gone "INI Settings" || fail "the editor stayed open"
    file_is "$x_work/expected.ini" || fail "closing the editor changed the task file"
    ;;

rename-delete)
    # ">|" (seven tabs past Description) shows the last job, which has run today.
    tabs 7
    tabs 7
    xdotool key --clearmodifiers space
    tabs 7 shift+Tab # back to Description
    retype "Weekly summary"
    tabs 7 # ">|" again: saves the rename first
    xdotool key --clearmodifiers space
    sed '/^\[Weekly report\]$/,$d' "$x_work/start.ini" >"$x_work/expected.ini"
    printf '%s\n' "[Weekly summary]" "CommandLine=make -C /srv/reports" "WindowMode=2" \
        "Monday=" "Tuesday=" "Wednesday=" "Thursday=" "Friday=4:00:00 PM" "Saturday=" \
        "Sunday=" "HasRunToday=True" >>"$x_work/expected.ini"
    x_poll 10 file_is "$x_work/expected.ini" || fail "the renamed job lost its entries"
    cp "$app/Ticklane.ini" "$x_work/renamed.ini"

    # Another job's name in other letter case is refused, and nothing is written.
    tabs 7 shift+Tab
    retype "MORNING NOTE"
    tabs 7
    xdotool key --clearmodifiers space
    box=$(x_wait_window "Duplicate description") || fail "no duplicate message"
    keys "$box" Return
    x_poll 10 gone "Duplicate description" || fail "the message stayed open"
    visible "INI Settings" || fail "the editor closed after the message"
    file_is "$x_work/renamed.ini" || fail "the refused rename changed the task file"

    # Delete removes the job shown, not the one its edited description names.
    xdotool windowactivate --sync "$editor" >/dev/null 2>&1 || true
    tabs 6 # from ">|" past ">", OK, the check box, the counter and Catch up to Delete
    xdotool key --clearmodifiers space
    box=$(x_wait_window "Please confirm") || fail "no confirmation"
    keys "$box" Return
    sed '/^\[Weekly summary\]$/,$d' "$x_work/renamed.ini" >"$x_work/deleted.ini"
    x_poll 10 file_is "$x_work/deleted.ini" || fail "Delete did not remove the shown job only"

    xdotool windowactivate --sync "$editor" >/dev/null 2>&1 || true
    tabs 4 shift+Tab # OK
    xdotool key --clearmodifiers space
    x_wait_window Ticklane >/dev/null || fail "the main window did not come back"
    file_is "$x_work/deleted.ini" || fail "closing the editor changed the task file"
    ;;
*)
    fail "unknown scenario $scenario"
    ;;
esac
echo "editor check '$scenario' passed"
