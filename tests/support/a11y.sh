# SPDX-License-Identifier: MIT
# Sourced after xsession.sh by the checks that read the program's window as a screen reader
# reads it: a session bus of the check's own with the desktop's accessibility bus on it.
#   a11y_start          # starts both, exports the bus for the program; sets a11y
#   window_texts        # the name and description of every object of the Ticklane window
#                       # (and of its other windows), one a line
source "$(dirname "${BASH_SOURCE[0]}")/dbus_session.sh"

# A session bus of the check's own with the desktop's accessibility bus on it, through
# which the window's rows are read as a screen reader reads them; sets a11y.
a11y_start() {
    d_bus_start
    d_a11y_start || fail "no accessibility bus"
    a11y=$d_a11y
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

