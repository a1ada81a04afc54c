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
scripts/setup.sh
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

# Saves the window of that title, without the window manager's frame.
save_window() {
    local title=$1 file=$2 id
    id=$(x_wait_window "$title")
    # Let the first paint finish before the picture is taken.
    x_poll 5 xwininfo -id "$id"
    sleep 0.5
    import -window "$id" "$file"
    echo "saved $file"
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
    kill "$x_last_pid"
}

shot_main_window
