#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds Ticklane, runs the real program under Xvfb with a window manager in a temporary
# folder, and saves a picture of each window (main window, task editor, About box, a job's
# last output) four times: at the default size in docs/screenshots/ (the README's
# pictures), with a larger font (QT_FONT_DPI=144) in docs/screenshots/144dpi/, at twice
# the size (QT_SCALE_FACTOR=2) in docs/screenshots/scale2/, and with a dark palette (a KDE
# colour scheme, which Qt reads on a KDE desktop) at a font dpi of 192 in
# docs/screenshots/dark192/. The jobs carry the widest texts a
# window must show whole (a long job name, a next start of "Wed 12:59 PM") on a fixed
# Monday noon, so every run draws the same pictures.
#   scripts/screenshots.sh [default|144dpi|scale2|dark192]...   (no argument: all four)
# Set SHOTS_DIR to write the pictures elsewhere (one folder a size beneath it).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
scripts/setup.sh --tests
shots_root=${SHOTS_DIR:-$root/docs/screenshots}
sizes=("$@")
((${#sizes[@]})) || sizes=(default 144dpi scale2 dark192)

source tests/support/xsession.sh
source tests/support/dark_desktop.sh
# Room for the windows at twice the size, as on the large screen such a scale is set for.
X_SCREEN=2048x1536x24 x_start --wm

# Monday 21 December 2026, noon.
readonly clock='@2026-12-21 12:00:00'

# The first job is the one the editor opens on: the longest name, and the widest next
# start ("Wed 12:59 PM"). The others give the list its other kinds of next start:
# tomorrow, later today, a week ahead (it ran today) and never, and three of them a last
# result.
job() {
    cat <<INI

[$1]
CommandLine=$2
WindowMode=1
Monday=$3
Tuesday=$4
Wednesday=$5
Thursday=
Friday=
Saturday=
Sunday=
HasRunToday=$6
INI
}

# A fresh program folder with those jobs and the sample settings, as a user would have it.
program_folder() {
    local folder="$x_work/$1"
    mkdir -p "$folder"
    x_copy_program "$root/build/ticklane" "$folder"
    cp "$root/samples/AppSettings.ini" "$folder/"
    {
        job "Copy the photo library to the backup disk" \
            '/usr/bin/rsync -a "/home/me/Pictures/Photo Library" /mnt/backup' "" "" "12:59:00 PM" False
        job "Tomorrow's report" "/usr/bin/true" "" "12:59:00 PM" "" False
        job "Backup" "/usr/bin/rsync -a /home /mnt/backup" "5:00:00 PM" "" "" False
        job "Morning note" "/usr/bin/true" "8:30:00 AM" "" "" True
        job "Never" "/usr/bin/true" "" "" "" False
    } >"$folder/Ticklane.ini"
    # The results earlier runs left, in the results file's form (kind, start, end, exit code
    # or signal, runs still running, last start, job, reason; tab-separated): the list shows
    # how each job's last run ended, a bad end with its warning sign.
    {
        echo '# Ticklane results 1'
        printf '%s\t' exited 2026-12-16T12:59:00 2026-12-16T13:20:00 0 0 2026-12-16T12:59:00
        printf '%s\t%s\n' "Copy the photo library to the backup disk" ""
        printf '%s\t' exited 2026-12-18T17:00:00 2026-12-18T17:05:00 23 0 2026-12-18T17:00:00
        printf '%s\t%s\n' Backup ""
        printf '%s\t' exited 2026-12-21T08:30:00 2026-12-21T08:30:02 0 0 2026-12-21T08:30:00
        printf '%s\t%s\n' "Morning note" ""
    } >"$folder/Ticklane.results"
    # Backup's kept output of its last three runs, the newest cut at 1 MB, as the capture
    # leaves it: a file a run, named by its start and marked with its end.
    local kept="$folder/Ticklane.output/backup"
    mkdir -p "$kept"
    {
        echo 'sending incremental file list'
        for i in $(seq 1 40); do echo "home/me/Documents/report-$i.odt"; done
        echo 'rsync: [sender] send_files failed to open "/home/me/.cache/lock": Permission denied (13)'
        echo 'rsync error: some files/attrs were not transferred (see previous errors) (code 23)'
        echo '[Ticklane: output cut at 1 MB]'
    } >"$kept/2026-12-18_17-00-00_001.exit-23.txt"
    printf 'sending incremental file list
home/me/Documents/notes.txt
' \
        >"$kept/2026-12-17_17-00-00_001.exit-0.txt"
    printf 'sending incremental file list
' >"$kept/2026-12-14_17-00-00_001.exit-0.txt"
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
    for title in Ticklane "INI Settings" "About Ticklane" "Backup, .*"; do
        x_poll 10 sh -c "! xdotool search --onlyvisible --name '^$title\$'"
    done
}

# Types keys, one after the other, into the window of that title.
keys_to() {
    xdotool windowactivate --sync "$(x_wait_window "$1")"
    shift
    xdotool key --clearmodifiers "$@"
}

# Starts the program of a fresh folder on the fixed clock, with the size's environment.
start_program() {
    local name=$1 folder
    folder=$(program_folder "$name")
    x_spawn "$name" env "${size_env[@]}" faketime -f "$clock" "$folder/ticklane"
}

shot_main_window() {
    start_program "main-$size"
    save_window Ticklane "$shots/main-window.png"
    end_last
}

shot_editor() {
    start_program "editor-$size"
    keys_to Ticklane alt+m
    save_window "INI Settings" "$shots/editor.png"
    end_last
}

shot_output() {
    start_program "output-$size"
    # Backup is the third job: selected by the keyboard, its menu by the menu key.
    keys_to Ticklane Home Down Down Menu o
    save_window "Backup, 5:00 PM Friday, exit code 23" "$shots/output.png"
    end_last
}

shot_about() {
    start_program "about-$size"
    keys_to Ticklane alt+a
    save_window "About Ticklane" "$shots/about.png"
    end_last
}

for size in "${sizes[@]}"; do
    case $size in
    default) shots=$shots_root size_env=() ;;
    144dpi) shots=$shots_root/144dpi size_env=(QT_FONT_DPI=144) ;;
    scale2) shots=$shots_root/scale2 size_env=(QT_SCALE_FACTOR=2) ;;
    dark192)
        shots=$shots_root/dark192
        dark_desktop "$x_work/dark"
        size_env=("${dark_env[@]}" QT_FONT_DPI=192)
        ;;
    *) echo "unknown size '$size' (default, 144dpi, scale2 or dark192)" >&2; exit 2 ;;
    esac
    mkdir -p "$shots"
    shot_main_window
    shot_editor
    shot_about
    shot_output
done
