# SPDX-License-Identifier: MIT
# Sourced by the checks of the real program: an X server of its own (Xvfb), optionally a
# window manager and a tray host, bounded waits, screenshots, and an end to every process
# started here. Usage:
#   source tests/support/xsession.sh
#   x_start [--wm] [--tray]      # sets DISPLAY; x_work is a fresh folder removed at exit
#   x_spawn NAME command...      # starts a process in the background, ended at exit
#   x_wait_window TITLE [SECS]   # waits for a visible window of that exact title
#   x_shot FILE                  # a PNG of the whole screen
#   x_shot_window ID FILE        # a PNG of one window with its frame
set -euo pipefail

x_work=$(mktemp -d)
x_pids=()

x_cleanup() {
    local pid
    for pid in "${x_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${x_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$x_work"
}
trap x_cleanup EXIT

# Starts a process in the background; its output goes to $x_work/NAME.log.
x_spawn() {
    local name=$1
    shift
    "$@" >"$x_work/$name.log" 2>&1 &
    x_pids+=("$!")
    x_last_pid=$!
}

# Polls a command every 0.1 s until it succeeds; fails after SECS seconds.
x_poll() {
    local secs=$1
    shift
    local i
    for ((i = 0; i < secs * 10; i++)); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

# Openbox claims the screen before it is ready to manage windows, and a window mapped in
# between is never shown: wait until a probe window of our own gets managed.
x_wait_wm_ready() {
    local try probe
    for try in 1 2 3 4 5; do
        display -title ticklane-wm-probe -size 16x16 xc:gray >/dev/null 2>&1 &
        probe=$!
        if x_poll 3 sh -c 'id=$(xdotool search --name "^ticklane-wm-probe\$" | head -n 1) &&
                xprop -id "$id" WM_STATE | grep -q Normal'; then
            kill "$probe" 2>/dev/null || true
            wait "$probe" 2>/dev/null || true
            return 0
        fi
        kill "$probe" 2>/dev/null || true
        wait "$probe" 2>/dev/null || true
    done
    return 1
}

x_start() {
    local wm=0 tray=0 arg
    for arg in "$@"; do
        case $arg in
        --wm) wm=1 ;;
        --tray) tray=1 ;;
        esac
    done
    local fifo="$x_work/display"
    mkfifo "$fifo"
    exec {x_displayfd}<>"$fifo"
    Xvfb -displayfd "$x_displayfd" -screen 0 1024x768x24 -nolisten tcp >"$x_work/xvfb.log" 2>&1 &
    x_pids+=("$!")
    local number
    read -r -t 15 -u "$x_displayfd" number
    export DISPLAY=":$number"
    unset QT_QPA_PLATFORM
    if ((wm)); then
        x_spawn openbox openbox
        x_poll 15 xprop -root _NET_SUPPORTING_WM_CHECK || { echo "openbox did not start" >&2; return 1; }
        x_wait_wm_ready || { echo "openbox manages no window" >&2; return 1; }
    fi
    if ((tray)); then
        x_spawn trayer trayer --edge bottom --align right --widthtype pixel --width 120 \
            --heighttype pixel --height 32 --transparent false
        x_poll 15 sh -c "xprop -root | grep -q _NET_SYSTEM_TRAY" ||
            x_poll 15 xdotool search --class trayer || { echo "trayer did not start" >&2; return 1; }
    fi
}

# Waits for a visible window of exactly that title; prints its id.
x_wait_window() {
    local title=$1 secs=${2:-20} i id
    for ((i = 0; i < secs * 10; i++)); do
        id=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n 1) || true
        if [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        sleep 0.1
    done
    echo "no window titled '$title' appeared within $secs s" >&2
    return 1
}

x_shot() {
    import -window root "$1"
}

x_shot_window() {
    local id=$1 file=$2 x y w h extents left right top bottom
    # xwininfo gives the client's place on the screen; the frame lies around it.
    read -r x y w h < <(xwininfo -id "$id" | awk '/Absolute upper-left X/ {x=$NF}
        /Absolute upper-left Y/ {y=$NF} /Width:/ {w=$NF} /Height:/ {h=$NF}
        END {print x, y, w, h}')
    extents=$(xprop -id "$id" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p' | tr -d ' ')
    IFS=, read -r left right top bottom <<<"${extents:-0,0,0,0}"
    import -window root -crop "$((w + left + right))x$((h + top + bottom))+$((x - left))+$((y - top))" \
        +repage "$file"
}
