# SPDX-License-Identifier: MIT
# Sourced by the checks of the real program on Wayland: sway headless as an unprivileged
# user (sway refuses to run as root), optionally waybar with only its tray as the
# StatusNotifier host on a session bus of that user, a sleeping virtual keyboard, bounded
# waits, screenshots by grim, and an end to every process started here. Usage:
#   source tests/support/wayland_session.sh
#   w_start [--tray] [--no-bus]  # skips the check (exit 77) where sway cannot run; w_work
#                                # is a fresh folder removed at exit
#   w_app PROGRAM [SAMPLES]      # copies the program, its ticklane*.so modules and the
#                                # sample files into $w_app, a folder the user can write
#   w_spawn NAME command...      # as the user, in the session, in the background; its
#                                # output goes to $w_work/NAME.log; sets w_last_pid
#   w_as command...              # as the user, in the session, in the foreground
#   w_end PID                    # ends what w_spawn started, with its children
#   w_poll SECS command...       # polls every 0.1 s until it succeeds
#   w_shot FILE                  # a PNG of the whole output
# and the probes: fail, ended, w_view TITLE (the program's view of that title, as JSON),
# w_shown TITLE, w_focused TITLE, w_gone TITLE, w_key MOD KEY, w_tray_item PID.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/processes.sh"

w_work=$(mktemp -d)
w_pids=()
w_skip=77

w_cleanup() {
    # The last started first: the program before its bus, the compositor last.
    for ((i = ${#w_pids[@]} - 1; i >= 0; i--)); do end_group "${w_pids[i]}"; done
    rm -rf "$w_work"
}
trap w_cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    local log
    for log in "$w_work"/*.log; do
        [ -e "$log" ] || continue
        echo "--- $log" >&2
        tail -n 60 "$log" >&2
    done
    exit 1
}
ended() { ! kill -0 "$1" 2>/dev/null; }

w_poll() { poll_for "$@"; }

# Who runs the session: this user, or nobody when the check runs as root.
w_user_args=()
w_choose_user() {
    if [ "$(id -u)" -ne 0 ]; then
        w_uid=$(id -u) w_gid=$(id -g)
        return 0
    fi
    command -v setpriv >/dev/null || return 1
    w_uid=65534 w_gid=65534
    w_user_args=(setpriv --reuid="$w_uid" --regid="$w_gid" --clear-groups)
}

# The environment of every process of the session: nothing of the check's own but the
# zone, the language and the sanitizers' settings.
w_env() {
    local vars=(PATH=/usr/local/bin:/usr/bin:/bin HOME="$w_home" XDG_RUNTIME_DIR="$w_run"
        XDG_CONFIG_HOME="$w_home/.config" NO_AT_BRIDGE=1)
    [ -n "${WAYLAND_DISPLAY:-}" ] && vars+=(WAYLAND_DISPLAY="$WAYLAND_DISPLAY")
    [ -n "${SWAYSOCK:-}" ] && vars+=(SWAYSOCK="$SWAYSOCK")
    [ -n "${w_bus:-}" ] && vars+=(DBUS_SESSION_BUS_ADDRESS="$w_bus")
    local name
    for name in TZ LANG LC_ALL ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS; do
        [ -n "${!name:-}" ] && vars+=("$name=${!name}")
    done
    printf '%s\0' "${vars[@]}"
}

w_as() {
    local vars=()
    mapfile -d '' vars < <(w_env)
    "${w_user_args[@]}" env -i "${vars[@]}" "$@"
}

# setsid gives the process a group of its own (it does not fork here: a background job of
# a script is no group leader), so that its PID is the program's and ending the group
# ends what it started too.
w_spawn() {
    local name=$1 vars=()
    shift
    mapfile -d '' vars < <(w_env)
    setsid "${w_user_args[@]}" env -i "${vars[@]}" "$@" >"$w_work/$name.log" 2>&1 &
    w_pids+=("$!")
    w_last_pid=$!
}

w_end() { end_group "$1"; }

w_owned_folder() {
    mkdir -p "$1"
    chmod 700 "$1"
    chown "$w_uid:$w_gid" "$1"
}

w_start() {
    local tray=0 bus=1 arg tool
    for arg in "$@"; do
        case $arg in
        --tray) tray=1 ;;
        --no-bus) bus=0 ;;
        esac
    done
    for tool in sway swaymsg grim wtype jq; do
        command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed" >&2; exit "$w_skip"; }
    done
    local needed=()
    ((bus || tray)) && needed+=(dbus-daemon gdbus)
    ((tray)) && needed+=(waybar)
    for tool in "${needed[@]}"; do
        command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed" >&2; exit "$w_skip"; }
    done
    ls /usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so >/dev/null 2>&1 ||
        { echo "SKIP: Qt's Wayland plugin (qt6-wayland) is not installed" >&2; exit "$w_skip"; }
    w_choose_user || { echo "SKIP: running as root without setpriv to run sway as another user" >&2; exit "$w_skip"; }

    # The user must reach its folders inside the check's own.
    chmod 711 "$w_work"
    w_run="$w_work/run" w_home="$w_work/home" w_app="$w_work/app"
    w_owned_folder "$w_run"
    w_owned_folder "$w_home"
    w_owned_folder "$w_home/.config"
    w_owned_folder "$w_app"
    # The sanitizer suite's suppressions, where the user may not read the source tree.
    if [[ ${LSAN_OPTIONS:-} == *suppressions=* ]]; then
        local supp=${LSAN_OPTIONS#*suppressions=}
        supp=${supp%%:*}
        cp "$supp" "$w_home/lsan.supp" && chmod 644 "$w_home/lsan.supp" &&
            LSAN_OPTIONS=${LSAN_OPTIONS/"suppressions=$supp"/"suppressions=$w_home/lsan.supp"}
    fi
    printf 'xwayland disable\noutput HEADLESS-1 resolution 1280x800\n' >"$w_work/sway.conf"
    chmod 644 "$w_work/sway.conf"
    unset WAYLAND_DISPLAY SWAYSOCK DISPLAY w_bus
    w_spawn sway WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
        sway -c "$w_work/sway.conf"
    local sway=$w_last_pid
    w_poll 15 sh -c "ls '$w_run'/sway-ipc.*.sock && ls '$w_run'/wayland-*[0-9]" ||
        fail "sway did not start"
    SWAYSOCK=$(ls "$w_run"/sway-ipc.*.sock | head -n 1)
    WAYLAND_DISPLAY=$(basename "$(ls "$w_run"/wayland-*[0-9] | head -n 1)")
    export SWAYSOCK WAYLAND_DISPLAY
    w_poll 10 w_as swaymsg -t get_outputs || fail "sway does not answer"
    ended "$sway" && fail "sway ended"

    if ((bus)); then
        w_spawn bus dbus-daemon --session --nofork --address="unix:path=$w_run/bus"
        w_bus="unix:path=$w_run/bus"
        w_poll 10 w_as gdbus call --session --dest org.freedesktop.DBus \
            --object-path /org/freedesktop/DBus --method org.freedesktop.DBus.GetId ||
            fail "the session bus did not start"
    fi
    if ((tray)); then
        mkdir -p "$w_home/.config/waybar"
        printf '{"layer": "top", "height": 26, "modules-right": ["tray"], "tray": {"icon-size": 20}}\n' \
            >"$w_home/.config/waybar/config"
        chown -R "$w_uid:$w_gid" "$w_home/.config/waybar"
        w_spawn waybar waybar
        # Qt shows its icon over D-Bus only once a host has registered with the watcher.
        w_poll 15 w_watcher_has_host || fail "waybar registered no tray host"
    fi
    # Headless sway has no keyboard, and one that comes with each wtype run comes too late
    # for the client: a sleeping one stays in the seat from before the program starts.
    w_spawn keyboard wtype -s 900000
    w_poll 10 w_keyboard_in_seat || fail "the virtual keyboard did not join the seat"
}

w_watcher_property() {
    w_as gdbus call --session --dest org.kde.StatusNotifierWatcher \
        --object-path /StatusNotifierWatcher --method org.freedesktop.DBus.Properties.Get \
        org.kde.StatusNotifierWatcher "$1"
}
w_watcher_has_host() { w_watcher_property IsStatusNotifierHostRegistered | grep -q true; }
w_keyboard_in_seat() { w_as swaymsg -t get_inputs -r | jq -e 'any(.[]; .type == "keyboard")'; }

# The program and its modules (another build may split the window part into a shared
# library beside it), with the sample task and settings files unless SAMPLES is "bare".
w_app() {
    local program=$1 samples=${2:-bare} module
    cp "$program" "$w_app/ticklane"
    for module in "$(dirname "$program")"/ticklane*.so "$(dirname "$program")"/libticklane*.so; do
        [ -e "$module" ] && cp "$module" "$w_app/"
    done
    [ "$samples" = bare ] || cp "$samples/Ticklane.ini" "$samples/AppSettings.ini" "$w_app/"
    chown -R "$w_uid:$w_gid" "$w_app"
}

# The view of the program's window of that title in sway's tree, as JSON; fails if none.
w_view() {
    w_as swaymsg -t get_tree -r |
        jq -e -c --arg title "$1" 'first(.. | objects | select(.app_id? == "ticklane" and .name? == $title))'
}
w_shown() { w_view "$1" | jq -e '.visible' >/dev/null; }
w_focused() { w_view "$1" | jq -e '.focused' >/dev/null; }
w_gone() { ! w_view "$1" >/dev/null 2>&1; }
# One key with a modifier, to the view of that title, which gets the focus first as a
# user's click on it would give it.
w_key() {
    local title=$1 mod=$2 key=$3
    w_as swaymsg "[app_id=\"ticklane\" title=\"^$title\$\"] focus" >/dev/null
    w_poll 5 w_focused "$title" || fail "the window '$title' did not get the focus"
    w_as wtype -M "$mod" "$key" -m "$mod"
}
# The StatusNotifierItem the process of that PID registered with the watcher, as the bus
# name and path the host calls ("NAME PATH"); fails while there is none.
w_tray_item() {
    local item name path owner
    for item in $(w_watcher_property RegisteredStatusNotifierItems | grep -o "'[^']*'" | tr -d "'"); do
        name=${item%%/*} path=/${item#*/}
        [ "$path" = "/$item" ] && path=/StatusNotifierItem
        owner=$(w_as gdbus call --session --dest org.freedesktop.DBus \
            --object-path /org/freedesktop/DBus --method org.freedesktop.DBus.GetConnectionUnixProcessID \
            "$name" 2>/dev/null | sed 's/uint32//' | tr -dc '0-9')
        if [ "$owner" = "$1" ]; then
            echo "$name $path"
            return 0
        fi
    done
    return 1
}

w_shot() {
    w_as grim "$w_home/shot.png"
    cp "$w_home/shot.png" "$1"
}
