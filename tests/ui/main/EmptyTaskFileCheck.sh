#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real program on a task file without any job, under Xvfb with a window manager and a
# tray host, driven by its keys as a user drives it, each action once:
#   EmptyTaskFileCheck.sh PROGRAM SAMPLES
# The window opens with an empty list and neither Start Timer nor End Timer does anything;
# Modify INI opens the editor to add a first job; after Exit the next start opens the same
# window. A job written into the file can be started; once the editor has deleted it the
# window is back where it began.
set -euo pipefail
program=$1
samples=$2
source "$(dirname "$0")/../../support/xsession.sh"

visible() { xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
gone() { ! visible "$1"; }
settled() { (($(date +%s) - $(stat -c %Y "$1") >= 3)); }

# A checksum of what a window shows, for waiting until it shows something else.
looks() {
    local x y w h
    read -r x y w h < <(xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF}
        /Absolute upper-left Y/ {y=$NF} /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}')
    import -window root -crop "${w}x${h}+${x}+${y}" +repage rgb:- | md5sum
}
looks_other() { [ "$(looks "$1")" != "$2" ]; }

# Fails when, within two seconds, the program shows what it must not: a message box
# titled by either argument, or its main window hidden.
shows_nothing_new() {
    local main=$1 title i
    shift
    for ((i = 0; i < 20; i++)); do
        for title in "$@"; do visible "$title" && fail "'$title' appeared"; done
        mapped "$main" || fail "the main window was hidden"
        has_tray_icon && fail "a tray icon appeared"
        sleep 0.1
    done
}

# Clicks a point of the editor given in twips of its client area, as its layout places it.
click_editor_at() {
    local editor=$1 left=$2 top=$3 x y w h
    read -r x y w h < <(xwininfo -id "$editor" | awk '/Absolute upper-left X/ {x=$NF}
        /Absolute upper-left Y/ {y=$NF} /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}')
    xdotool mousemove $((x + left * w / 4680)) $((y + top * h / 4470)) click 1
}

# The window on the empty file, into $main: open, no message that the program cannot
# continue, and the timer's keys do nothing.
expect_empty_window() {
    main=$(x_wait_window Ticklane) || fail "the main window did not open on a task file without jobs"
    visible "No Sections found" && fail "the start said the program cannot continue"
    press "$main" alt+t
    press "$main" alt+e
    shows_nothing_new "$main" "Missing data in INI file"
}

# Keeps a screenshot where TICKLANE_SHOTS names a folder, to be looked at.
keep_shot() {
    x_shot_window "$1" "$x_work/$2"
    if [ -n "${TICKLANE_SHOTS:-}" ]; then cp "$x_work/$2" "$TICKLANE_SHOTS/"; fi
}

# A job with every key, written as an editor saves: a new file renamed over the old.
write_job() {
    printf '%s\n' "[Only job]" "CommandLine=true" "WindowMode=0" "Monday=5:00:00 PM" "Tuesday=" \
        "Wednesday=" "Thursday=" "Friday=" "Saturday=" "Sunday=" "HasRunToday=False" \
        >"$folder/Ticklane.new"
    mv "$folder/Ticklane.new" "$folder/Ticklane.ini"
}

x_start --wm --tray
folder="$x_work/app"
mkdir "$folder"
x_copy_program "$program" "$folder"
cp "$samples/AppSettings.ini" "$folder/"
printf '; no job yet\n\n' >"$folder/Ticklane.ini"

x_spawn app "$folder/ticklane"
pid=$x_last_pid
expect_empty_window

# Modify INI leads to the editor, which asks for a first job.
press "$main" alt+m
box=$(x_wait_window "Missing sections") || fail "Modify INI did not open the editor on the empty file"
press "$box" Return
editor=$(x_wait_window "INI Settings") || fail "no editor"
press "$editor" alt+F4
main=$(x_wait_window Ticklane) || fail "the main window did not come back from the editor"

# Exit, and the next start opens the same window.
press "$main" alt+x
x_poll 10 ended "$pid" || fail "Exit did not end the program"
x_spawn app2 "$folder/ticklane"
pid=$x_last_pid
expect_empty_window

# A job written from outside is loaded (the window changes) and can be started.
keep_shot "$main" empty-task-file.png
before=$(looks "$main")
write_job
x_poll 10 looks_other "$main" "$before" || fail "the job written into the file was not shown"
keep_shot "$main" first-job.png

# The editor deletes it: the window is back where it began, the file holds no job.
press "$main" alt+m
editor=$(x_wait_window "INI Settings") || fail "no editor"
x_poll 10 gone Ticklane || fail "the main window stayed visible"
# A file another program wrote in the last two seconds is not written over; a user takes
# longer than that to reach Delete, so the check waits for the write to settle as well.
x_poll 10 settled "$folder/Ticklane.ini" || fail "the task file did not settle"
xdotool windowactivate --sync "$editor" >/dev/null 2>&1 || true
click_editor_at "$editor" 3447 4207 # Delete
box=$(x_wait_window "Please confirm") || fail "Delete asked nothing"
press "$box" Return
box=$(x_wait_window "Missing sections") || fail "the editor did not say the last job was gone"
press "$box" Return
grep -q '^\[' "$folder/Ticklane.ini" && fail "the job is still in the file"
press "$editor" alt+F4
main=$(x_wait_window Ticklane) || fail "the main window did not come back from the editor"
press "$main" alt+t
press "$main" alt+e
shows_nothing_new "$main" "Missing data in INI file"

# With a job again, Start Timer hides the window into the tray.
before=$(looks "$main")
write_job
x_poll 10 looks_other "$main" "$before" || fail "the job written into the file was not shown"
press "$main" alt+t
x_poll 10 unmapped "$main" || fail "Start Timer did not hide the window"
x_poll 10 has_tray_icon || fail "no tray icon"
echo "empty task file check passed"
