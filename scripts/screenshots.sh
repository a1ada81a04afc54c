#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds Ticklane, runs the real program under Xvfb with a window manager on the bundled
# samples in a temporary folder, and saves a picture of each window in docs/screenshots/.
# A window more is one function more, called at the end. Extra environment (a larger
# font, a scale factor) passes through to the program: QT_FONT_DPI=144 scripts/screenshots.sh
# Set SHOTS_DIR to write the pictures elsewhere.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
scripts/setup.sh --tests
shots=${SHOTS_DIR:-$root/docs/screenshots}
mkdir -p "$shots"

source tests/support/xsession.sh
x_start --wm

# A fresh program folder with the samples, as a user would have it.
program_folder() {
    local folder="$x_work/$1"
    mkdir -p "$folder"
    cp "$root/build/ticklane" "$root/samples/Ticklane.ini" "$root/samples/AppSettings.ini" "$folder/"
    echo "$folder"
}

# Saves the window of that title with its frame, once it has painted.
save_window() {
    local title=$1 file=$2 id
    id=$(x_wait_window "$title")
    x_poll 10 sh -c "xprop -id $id _NET_FRAME_EXTENTS | grep -q ="
    x_shot_window "$id" "$file"
    echo "saved $file"
}

# Ends the program started last and waits until its windows are gone, so that the next
# picture shows nothing of it.
end_last() {
    x_end "$x_last_pid"
    local title
    for title in Ticklane "INI Settings" "About Ticklane"; do
        x_poll 10 sh -c "! xdotool search --onlyvisible --name '^$title\$'"
    done
}

# Types keys into the window of that title.
keys_to() {
    xdotool windowactivate --sync "$(x_wait_window "$1")"
    xdotool key --clearmodifiers "$2"
}

# The samples and one job more, seen on a fixed Monday noon, so that the list shows the
# same next starts every time the picture is made.
shot_main_window() {
    local folder
    folder=$(program_folder main)
    cat >>"$folder/Ticklane.ini" <<'INI'

[Backup]
CommandLine=/usr/bin/rsync -a /home /mnt/backup
WindowMode=0
Monday=5:00:00 PM
Tuesday=5:00:00 PM
Wednesday=5:00:00 PM
Thursday=5:00:00 PM
Friday=5:00:00 PM
Saturday=
Sunday=
HasRunToday=False
INI
    x_spawn main faketime -f '@2026-12-21 12:00:00' "$folder/ticklane"
    save_window Ticklane "$shots/main-window.png"
    end_last
}

# The editor on the first sample job, on the same Monday noon.
shot_editor() {
    local folder
    folder=$(program_folder editor)
    x_spawn editor faketime -f '@2026-12-21 12:00:00' "$folder/ticklane"
    keys_to Ticklane alt+m
    save_window "INI Settings" "$shots/editor.png"
    end_last
}

shot_about() {
    local folder
    folder=$(program_folder about)
    x_spawn about "$folder/ticklane"
    keys_to Ticklane alt+a
    save_window "About Ticklane" "$shots/about.png"
    end_last
}

shot_main_window
shot_editor
shot_about
