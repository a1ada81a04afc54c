#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Starts the real program in a real X server: with the sample files it must show its
# window, and without a task file it must say so in a "File not found" box.
set -euo pipefail
program=$1
samples=$2

work=$(mktemp -d)
cleanup() {
    kill "${app_pid:-}" "${xvfb_pid:-}" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
read -r -t 10 -u "$displayfd" number
export DISPLAY=":$number"
unset QT_QPA_PLATFORM

# Waits for a window of that title to appear; fails after 15 seconds.
wait_for_window() {
    for _ in $(seq 150); do
        xdotool search --name "^$1\$" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    echo "no window titled '$1' appeared" >&2
    return 1
}

mkdir "$work/with" "$work/without"
cp "$program" "$samples/Ticklane.ini" "$samples/AppSettings.ini" "$work/with/"
cp "$program" "$work/without/"

"$work/with/$(basename "$program")" >"$work/with.log" 2>&1 &
app_pid=$!
wait_for_window Ticklane
kill "$app_pid"; wait "$app_pid" 2>/dev/null || true

"$work/without/$(basename "$program")" >"$work/without.log" 2>&1 &
app_pid=$!
wait_for_window "File not found"
kill "$app_pid"; wait "$app_pid" 2>/dev/null || true
echo "window check passed"
