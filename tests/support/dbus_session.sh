# SPDX-License-Identifier: MIT
# Sourced by the checks of the real program on desktops that speak D-Bus: a private
# session bus, a StatusNotifier host (lxqt-panel), a notification service (dunst), and
# probes of what they hold. Every process is ended by its own PID when the check ends.
# Needs a caller that keeps a scratch folder and lists its PIDs: source xsession.sh
# first, or set d_work and d_pids yourself (d_cleanup ends what was started here).
#   d_bus_start                 # a session bus; exports DBUS_SESSION_BUS_ADDRESS
#   d_sni_host_start [HEIGHT]   # lxqt-panel holding only its statusnotifier plugin (needs
#                               # DISPLAY); waits until it is the StatusNotifierWatcher
#   d_notify_start              # dunst as org.freedesktop.Notifications (needs DISPLAY)
#   d_notify_monitor FILE       # records every Notify call on the bus in FILE
#   d_sni_items                 # the items the watcher holds, one a line ("NAME/PATH")
#   d_bus_pid NAME              # the process that owns a bus name
#   d_sni_item_of PID           # the item (service and path) that process registered
#   d_sni_get SERVICE PATH PROP # a property of an item, as gdbus prints it
#   d_a11y_start                # the desktop's accessibility bus on the session bus, Qt's
#                               # bridge switched on; sets d_a11y to its address
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/processes.sh"

d_work=${d_work:-${x_work:?source xsession.sh first, or set d_work}}
if [ -z "${d_pids+set}" ]; then
    # The X session's list, so its clean-up ends these too.
    d_uses_x_pids=1
else
    d_uses_x_pids=0
fi

d_track() {
    if ((d_uses_x_pids)); then x_pids+=("$1"); else d_pids+=("$1"); fi
}

# Ends what was started here when the caller keeps its own PID list.
d_cleanup() {
    ((d_uses_x_pids)) && return 0
    local pid
    for pid in "${d_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${d_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}

d_poll() { poll_for "$@"; }

d_bus_start() {
    # --fork with the PID on fd 3: the daemon's own PID, not a shell's.
    dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=3 \
        >"$d_work/bus.address" 3>"$d_work/bus.pid"
    local pid
    pid=$(tr -dc 0-9 <"$d_work/bus.pid")
    [ -n "$pid" ] || { echo "the session bus did not start" >&2; return 1; }
    d_track "$pid"
    DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$d_work/bus.address")
    export DBUS_SESSION_BUS_ADDRESS
}

# The watcher's property, as gdbus prints it; fails while nobody owns the name.
d_sni_watcher() {
    gdbus call --session --dest org.kde.StatusNotifierWatcher \
        --object-path /StatusNotifierWatcher --method org.freedesktop.DBus.Properties.Get \
        org.kde.StatusNotifierWatcher "$1"
}

d_sni_host_start() {
    local height=${1:-32} config="$d_work/xdg-config"
    mkdir -p "$config/lxqt"
    cat >"$config/lxqt/panel.conf" <<CONF
[General]
__userfile__=true
panels=panel1

[panel1]
plugins=statusnotifier
position=Bottom
alignment=1
panelSize=$height
iconSize=22
lineCount=1
width=160
width-percent=false
hidable=false

[statusnotifier]
type=statusnotifier
alignment=Right
CONF
    XDG_CONFIG_HOME="$config" setsid lxqt-panel -c "$config/lxqt/panel.conf" \
        >"$d_work/lxqt-panel.log" 2>&1 &
    d_track "$!"
    d_sni_panel_pid=$!
    d_poll 20 sh -c 'gdbus call --session --dest org.kde.StatusNotifierWatcher \
            --object-path /StatusNotifierWatcher --method org.freedesktop.DBus.Properties.Get \
            org.kde.StatusNotifierWatcher IsStatusNotifierHostRegistered | grep -q true' ||
        { echo "lxqt-panel did not become the StatusNotifier host:" >&2; cat "$d_work/lxqt-panel.log" >&2; return 1; }
}

d_notify_start() {
    # A config of its own: the user's or the system's may hold rules that hide messages.
    mkdir -p "$d_work/dunst"
    printf '[global]\nfont = Monospace 9\n' >"$d_work/dunst/dunstrc"
    setsid dunst -config "$d_work/dunst/dunstrc" >"$d_work/dunst.log" 2>&1 &
    d_track "$!"
    d_poll 20 sh -c 'gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
            --method org.freedesktop.DBus.NameHasOwner org.freedesktop.Notifications | grep -q true' ||
        { echo "dunst did not take the notification service:" >&2; cat "$d_work/dunst.log" >&2; return 1; }
}

# dbus-monitor is ready once its own match rule is on the bus: it prints the NameAcquired
# signal of its connection first.
d_notify_monitor() {
    local file=$1
    setsid dbus-monitor --session \
        "type='method_call',interface='org.freedesktop.Notifications',member='Notify'" >"$file" 2>&1 &
    d_track "$!"
    d_poll 10 grep -q NameAcquired "$file" ||
        { echo "dbus-monitor did not start" >&2; return 1; }
}

# gdbus prints the list as (<['NAME/PATH', ...]>,); none registered is (<@as []>,).
d_sni_items() {
    d_sni_watcher RegisteredStatusNotifierItems | { grep -o "'[^']*'" || true; } | tr -d "'"
}

d_bus_pid() {
    gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.GetConnectionUnixProcessID "$1" | sed 's/uint32//' | tr -dc 0-9
}

# An item is registered as "SERVICE/PATH" or as "SERVICE" alone (path /StatusNotifierItem).
d_sni_item_of() {
    local pid=$1 item service
    for item in $(d_sni_items); do
        service=${item%%/*}
        [ "$(d_bus_pid "$service" 2>/dev/null)" = "$pid" ] || continue
        if [[ $item == */* ]]; then echo "$service /${item#*/}"; else echo "$service /StatusNotifierItem"; fi
        return 0
    done
    return 1
}

d_sni_get() {
    local service=$1 path=$2 property=$3
    gdbus call --session --dest "$service" --object-path "$path" \
        --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem "$property"
}

# The bus launcher is started by the session bus on the first ask; it is ended with the
# check, by its PID.
d_a11y_start() {
    export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
    d_a11y=$(gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
        --method org.a11y.Bus.GetAddress | sed "s/^('//; s/',)$//") ||
        { echo "no accessibility bus" >&2; return 1; }
    local launcher
    launcher=$(d_bus_pid org.a11y.Bus)
    [ -n "$launcher" ] && d_track "$launcher"
    return 0
}
