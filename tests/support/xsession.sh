# SPDX-License-Identifier: MIT
# Sourced by the checks of the real program: an X server of its own (Xvfb), optionally a
# window manager and a tray host, bounded waits, screenshots, and an end to every process
# started here. Usage:
#   source tests/support/xsession.sh
#   x_start [--wm] [--tray]      # sets DISPLAY; x_work is a fresh folder removed at exit;
#                                # X_SCREEN sets the screen (default 1024x768x24)
#   x_spawn NAME command...      # starts a process in the background, ended at exit
#   x_end PID                    # ends a process that x_spawn started, with its children
#   x_wait_window TITLE [SECS]   # waits for a visible window of that exact title
#   x_shot FILE                  # a PNG of the whole screen
#   x_shot_window ID FILE        # a PNG of one window with its frame, once it is steady
# and the probes every check uses: fail, mapped, unmapped, ended, press, wm_state,
# tray_icon, has_tray_icon.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/processes.sh"

x_work=$(mktemp -d)
x_pids=()

x_cleanup() {
    local pid wrappers=()
    for pid in "${x_pids[@]}"; do
        wrappers+=($(faketime_wrappers "$pid"))
        kill -- "-$pid" 2>/dev/null || kill "$pid" 2>/dev/null || true
    done
    for pid in "${x_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    forget_faketime_clocks "${wrappers[@]}"
    rm -rf "$x_work"
}
trap x_cleanup EXIT

# Starts a process in the background in a process group of its own, so that ending it
# ends what it started too (faketime runs the program as its child); its output goes to
# $x_work/NAME.log.
x_spawn() {
    local name=$1
    shift
    setsid "$@" >"$x_work/$name.log" 2>&1 &
    x_pids+=("$!")
    x_last_pid=$!
}

x_end() { end_group "$1"; }

# Polls a command every 0.1 s until it succeeds; fails after SECS seconds.
x_poll() { poll_for "$@"; }

# Openbox claims the screen before it is ready to manage windows: wait until a probe
# window of our own, mapped once, is managed.
x_wait_wm_ready() {
    local probe status=0
    display -title ticklane-wm-probe -size 16x16 xc:gray >/dev/null 2>&1 &
    probe=$!
    x_poll 10 sh -c 'id=$(xdotool search --name "^ticklane-wm-probe\$" | head -n 1) &&
            xprop -id "$id" WM_STATE | grep -q Normal' || {
        status=1
        local id
        id=$(xdotool search --name "^ticklane-wm-probe\$" | head -n 1) || true
        echo "probe window '${id:-none}': $( [ -n "$id" ] && xwininfo -id "$id" | grep 'Map State'; [ -n "$id" ] && xprop -id "$id" WM_STATE | head -n 2 | tr '\n' ' '); openbox $(kill -0 "$x_last_pid" 2>/dev/null && echo running || echo gone)" >&2
    }
    kill "$probe" 2>/dev/null || true
    wait "$probe" 2>/dev/null || true
    return "$status"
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
    Xvfb -displayfd "$x_displayfd" -screen 0 "${X_SCREEN:-1024x768x24}" -nolisten tcp >"$x_work/xvfb.log" 2>&1 &
    x_pids+=("$!")
    local number
    read -r -t 15 -u "$x_displayfd" number
    export DISPLAY=":$number"
    unset QT_QPA_PLATFORM
    if ((wm)); then
        # Openbox runs its startup command at the end of its start, after the last property
        # it sets on the screen; a window mapped sooner may never be managed.
        x_spawn openbox openbox --startup "touch $x_work/openbox-started"
        x_poll 15 test -e "$x_work/openbox-started" ||
            { echo "openbox did not start:" >&2; cat "$x_work/openbox.log" >&2; return 1; }
        x_wait_wm_ready || { echo "openbox manages no window:" >&2; cat "$x_work/openbox.log" >&2; return 1; }
    fi
    if ((tray)); then
        x_spawn trayer trayer --edge bottom --align right --widthtype pixel --width 120 \
            --heighttype pixel --height 32 --transparent false
        # The tray is an X selection, which xprop cannot show: wait for the panel on screen.
        x_poll 15 xdotool search --onlyvisible --class trayer ||
            { echo "trayer did not start" >&2; return 1; }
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

# A PNG of one window with the frame the window manager drew around it. Shots are taken
# until two in a row agree, so a window still painting is not caught half drawn.
x_shot_window() {
    local id=$1 file=$2 x y w h left right top bottom i
    # xwininfo, not xdotool: xdotool counts the frame into a managed window's position.
    read -r g_X g_Y g_WIDTH g_HEIGHT < <(xwininfo -id "$id" | awk -F: '
        /Absolute upper-left X/ {x = $2} /Absolute upper-left Y/ {y = $2}
        /^ *Width/ {w = $2} /^ *Height/ {h = $2} END {print x, y, w, h}')
    read -r left right top bottom < <(xprop -id "$id" _NET_FRAME_EXTENTS |
        sed -n 's/.*= *//p' | tr -d ',') || true
    left=${left:-0} right=${right:-0} top=${top:-0} bottom=${bottom:-0}
    x=$((g_X - left)) y=$((g_Y - top)) w=$((g_WIDTH + left + right)) h=$((g_HEIGHT + top + bottom))
    import -window root -crop "${w}x${h}+${x}+${y}" +repage "$x_work/shot-a.png"
    for ((i = 0; i < 50; i++)); do
        sleep 0.1
        import -window root -crop "${w}x${h}+${x}+${y}" +repage "$x_work/shot-b.png"
        if cmp -s <(convert "$x_work/shot-a.png" rgb:-) <(convert "$x_work/shot-b.png" rgb:-); then
            cp "$x_work/shot-b.png" "$file"
            return 0
        fi
        mv "$x_work/shot-b.png" "$x_work/shot-a.png"
    done
    echo "window $id did not settle for a screenshot" >&2
    return 1
}

# ---- Probes the checks share
# Ends the check with its reason and the logs of the processes it started.
fail() {
    echo "FAIL: $*" >&2
    for log in "$x_work"/*.log; do echo "--- $log" >&2; cat "$log" >&2; done
    exit 1
}
mapped() { xwininfo -id "$1" | grep -q 'IsViewable'; }
unmapped() { ! mapped "$1"; }
ended() { ! kill -0 "$1" 2>/dev/null; }
press() { xdotool windowactivate --sync "$1" key --clearmodifiers "$2"; }
# Withdrawn (hidden by the program) or iconic (minimised), as the window manager keeps it.
wm_state() { xprop -id "$1" WM_STATE 2>/dev/null | sed -n 's/.*window state: //p'; }
# The program's icon window embedded in trayer, as "id x y" (its centre on the screen).
tray_icon() {
    local trayer line
    for trayer in $(xdotool search --class trayer 2>/dev/null); do
        line=$(xwininfo -tree -id "$trayer" | grep '("ticklane" "Ticklane")' | head -n 1) || continue
        [ -n "$line" ] || continue
        # e.g. 0x200010 "Ticklane": ("ticklane" "Ticklane")  22x30+0+0  +1001+737
        echo "$line" | awk '{ split($(NF-1), s, /[x+]/); split($NF, p, /\+/);
                              print $1, p[2] + int(s[1] / 2), p[3] + int(s[2] / 2) }'
        return 0
    done
    return 1
}
# Shown once the tray host has embedded it and mapped it.
has_tray_icon() {
    local icon
    icon=$(tray_icon) || return 1
    mapped "${icon%% *}"
}
# A copy of the program PROGRAM as FOLDER/ticklane, with the window module (and any other
# ticklane*.so or libticklane*.so) from beside it, so that the copy opens its window.
x_copy_program() {
    local module
    cp "$1" "$2/ticklane"
    for module in "$(dirname "$1")"/ticklane*.so "$(dirname "$1")"/libticklane*.so; do
        [ -e "$module" ] && cp "$module" "$2/"
    done
    return 0
}
