# SPDX-License-Identifier: MIT
# Sourced after xsession.sh by the checks that read the program's window as a screen reader
# reads it: a session bus of the check's own with the desktop's accessibility bus on it.
#   a11y_start          # starts both, exports the bus for the program; sets a11y
#   window_texts        # the name and description of every object of the Ticklane window
#                       # (and of its other windows), one a line
# A session bus of the check's own with the desktop's accessibility bus on it, through
# which the window's rows are read as a screen reader reads them; sets a11y.
a11y_start() {
    dbus-daemon --session --fork --print-address=1 --print-pid=3 3>"$x_work/dbus.pid" \
        >"$x_work/dbus.address"
    x_pids+=("$(cat "$x_work/dbus.pid")")
    DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$x_work/dbus.address")
    export DBUS_SESSION_BUS_ADDRESS QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
    a11y=$(gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
        --method org.a11y.Bus.GetAddress | sed "s/^('//; s/',)$//") || fail "no accessibility bus"
    # The bus's launcher was started for us: it ends with the check.
    local launcher
    launcher=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.GetConnectionUnixProcessID org.a11y.Bus | tr -dc '0-9 ' | awk '{print $NF}')
    [ -n "$launcher" ] && x_pids+=("$launcher")
}

a11y_get() { gdbus call --address "$a11y" --dest "$1" --object-path "$2" --method "${@:3}" 2>/dev/null; }
# The name and the description of every accessible object below BUS PATH, one a line.
a11y_texts() {
    local bus=$1 path=$2 child
    for text in Name Description; do
        a11y_get "$bus" "$path" org.freedesktop.DBus.Properties.Get org.a11y.atspi.Accessible "$text" |
            sed "s/^(<'//; s/'>,)$//"
    done
    for child in $(a11y_get "$bus" "$path" org.a11y.atspi.Accessible.GetChildren |
        grep -o "'/org/a11y/atspi/accessible/[^']*'" | tr -d "'"); do
        a11y_texts "$bus" "$child"
    done
}
# The texts of the program's windows, from the application that the registry lists as Ticklane.
window_texts() {
    local bus
    for bus in $(a11y_get org.a11y.atspi.Registry /org/a11y/atspi/accessible/root \
        org.a11y.atspi.Accessible.GetChildren | grep -o "':[0-9.]*'" | tr -d "'"); do
        if a11y_get "$bus" /org/a11y/atspi/accessible/root org.freedesktop.DBus.Properties.Get \
            org.a11y.atspi.Accessible Name | grep -q "'Ticklane'"; then
            a11y_texts "$bus" /org/a11y/atspi/accessible/root
            return 0
        fi
    done
    return 1
}

