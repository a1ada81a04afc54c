#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real program on an X11 desktop whose tray is a StatusNotifier host over D-Bus
# (Xvfb, a session bus of its own, openbox, lxqt-panel with only its statusnotifier
# plugin), as a user meets it. Every action is done once. One case a run:
#   StatusNotifierCheck.sh PROGRAM SAMPLES CASE [SHOTS]
#   activate      Start Timer hides the window, and the icon is registered with the
#                 watcher as an item of the program; one click on the drawn icon reaches
#                 the program as one Activate and brings the window back, with no menu
#   menu          the item's menu is a dbusmenu the host shows: one right click on the
#                 icon shows the host's menu (none of the program's own), and End Timer
#                 chosen in it by its access key stops the timer and restores the window
#   second-start  a second start while the window is hidden in the tray shows it, in
#                 front and focused, and ends
#   host-stopped  a host that owns the watcher's name but does not answer (stopped): Start
#                 Timer does not wait for it, and minimises the window as without a tray
# SHOTS, when given, is a folder for pictures of the panel.
set -euo pipefail
program=$1
samples=$2
case=$3
shots=${4:-}
source "$(dirname "$0")/../../support/xsession.sh"
source "$(dirname "$0")/../../support/dbus_session.sh"

shown() { mapped "$1" && [ "$(wm_state "$1")" = Normal ]; }
withdrawn() { unmapped "$1" && { [ -z "$(wm_state "$1")" ] || [ "$(wm_state "$1")" = Withdrawn ]; }; }
focused() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }
# A visible window of that process other than the ones named (a popup menu, a balloon).
other_window_of() {
    local pid=$1 w
    shift
    for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
        [[ " $* " == *" $w "* ]] || { echo "$w"; return 0; }
    done
    return 1
}
# The calls the host made on the item, as recorded so far: one member name a line.
host_calls() { sed -n 's/^method call .*member=\([A-Za-z]*\).*/\1/p' "$x_work/item-calls.txt"; }
calls_of() { host_calls | grep -cx "$1" || true; }
called() { [ "$(calls_of "$1")" -ge 1 ]; }

# The desktop: the bus comes first, so that openbox and the panel join it.
start_desktop() {
    d_bus_start
    x_start --wm
    d_sni_host_start
    # What the host asks of the item, to tell one click from two.
    setsid dbus-monitor --session "type='method_call',interface='org.kde.StatusNotifierItem'" \
        "type='method_call',interface='com.canonical.dbusmenu'" >"$x_work/item-calls.txt" 2>&1 &
    x_pids+=("$!")
    x_poll 10 grep -q NameAcquired "$x_work/item-calls.txt" || fail "dbus-monitor did not start"
}

start_program() {
    folder="$x_work/app"
    mkdir -p "$folder"
    x_copy_program "$program" "$folder"
    cp "$samples/Ticklane.ini" "$samples/AppSettings.ini" "$folder/"
    x_spawn app "$folder/ticklane"
    pid=$x_last_pid
    id=$(x_wait_window Ticklane) || fail "the main window did not appear"
    x_poll 10 shown "$id" || fail "the main window is not managed (state '$(wm_state "$id")')"
}

# Alt+T; then the window is gone and the watcher holds the program's item.
start_timer() {
    press "$id" alt+t
    x_poll 10 withdrawn "$id" || fail "Start Timer did not hide the window (state '$(wm_state "$id")')"
    x_poll 10 d_sni_item_of "$pid" || fail "no item of the program with the watcher: $(d_sni_items | tr '\n' ' ')"
    read -r service path < <(d_sni_item_of "$pid")
    return 0
}

# The drawn icon: the panel holds only the statusnotifier plugin, aligned right, and its
# buttons are as wide as the panel is high; the program's is the only item.
icon_centre() {
    local panel x y w h
    panel=$(xdotool search --onlyvisible --name '^LXQt Panel$' | head -n 1) || return 1
    read -r x y w h < <(xwininfo -id "$panel" | awk '/Absolute upper-left X/ {x=$NF}
        /Absolute upper-left Y/ {y=$NF} /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}')
    echo $((x + w - h / 2)) $((y + h / 2))
}

# The item's dbusmenu holds that text.
menu_offers() {
    gdbus call --session --dest "$service" --object-path "$menu" \
        --method com.canonical.dbusmenu.GetLayout -- 0 -1 '[]' | grep -qF "$1"
}

shot() { [ -z "$shots" ] || import -window root "$shots/$1"; }

case_activate() {
    start_desktop
    start_program
    start_timer
    local icon
    icon=$(d_sni_get "$service" "$path" IconPixmap) || fail "the item has no picture"
    [[ $icon == *'(32, 32'* || $icon == *'(16, 16'* ]] || fail "the item's picture is not an icon: ${icon:0:80}"
    d_sni_get "$service" "$path" ToolTip | grep -q 'Ticklane is running' ||
        fail "the item's tip is not 'Ticklane is running': $(d_sni_get "$service" "$path" ToolTip)"
    shot statusnotifier-panel.png
    local x y
    read -r x y < <(icon_centre) || fail "no panel on screen"
    xdotool mousemove "$x" "$y" click 1
    x_poll 10 shown "$id" || fail "one click on the icon did not bring the window back (state '$(wm_state "$id")')"
    x_poll 5 called Activate || fail "the host sent no Activate: $(host_calls | tr '\n' ' ')"
    sleep 0.5 # anything reacting twice would show by now
    [ "$(calls_of Activate)" = 1 ] || fail "one click, $(calls_of Activate) Activate calls"
    [ "$(calls_of ContextMenu)" = 0 ] || fail "a left click asked for the context menu"
    local popup
    popup=$(other_window_of "$pid" "$id") && fail "a window of the program besides the main one: $(xprop -id "$popup" WM_CLASS _NET_WM_WINDOW_TYPE)"
    return 0
}

case_menu() {
    start_desktop
    start_program
    start_timer
    local menu
    menu=$(d_sni_get "$service" "$path" Menu) || fail "the item has no Menu property"
    menu=$(echo "$menu" | sed -n "s/.*objectpath '\([^']*\)'.*/\1/p")
    [ -n "$menu" ] && [ "$menu" != /NO_DBUSMENU ] || fail "the item offers the host no menu ($menu)"
    local layout
    layout=$(gdbus call --session --dest "$service" --object-path "$menu" \
        --method com.canonical.dbusmenu.GetLayout -- 0 -1 '[]') || fail "no dbusmenu at $menu"
    for item in "'Running'" "'Re_load Ticklane.ini'" "'_Restore Window'" "'_End Timer'" "'E_xit Ticklane'"; do
        [[ $layout == *"$item"* ]] || fail "the menu lacks $item: $layout"
    done

    local x y panel_pid shown_menu
    read -r x y < <(icon_centre) || fail "no panel on screen"
    panel_pid=$d_sni_panel_pid
    xdotool mousemove "$x" "$y" click 3
    x_poll 10 other_window_of "$panel_pid" "$(xdotool search --name '^LXQt Panel$' | tr '\n' ' ')" ||
        fail "one right click showed no menu of the host: $(host_calls | tr '\n' ' ')"
    shown_menu=$(other_window_of "$panel_pid" "$(xdotool search --name '^LXQt Panel$' | tr '\n' ' ')")
    sleep 0.5 # a menu of the program's own too would show by now
    other_window_of "$pid" "$id" >/dev/null && fail "the program popped up a menu of its own beside the host's"
    [ "$(calls_of ContextMenu)" = 0 ] || fail "the host asked for a context menu beside showing the menu"
    [ "$(calls_of Activate)" = 0 ] || fail "a right click activated the item"
    shot statusnotifier-menu.png

    # End Timer by its access key, as the host draws it.
    xdotool key e
    x_poll 10 shown "$id" || fail "End Timer chosen in the host's menu did not restore the window (calls: $(host_calls | tr '\n' ' '))"
    x_poll 10 unmapped "$shown_menu" || fail "the host's menu stayed open"
    x_poll 10 menu_offers "'label': <'Start'>" || fail "the menu does not offer Start after End Timer"
    d_sni_get "$service" "$path" ToolTip | grep -q 'Ticklane is stopped' ||
        fail "the item's tip is not 'Ticklane is stopped'"
    ended "$pid" && fail "the program ended"
    return 0
}

case_second_start() {
    start_desktop
    start_program
    start_timer
    display -title "Other work" -size 600x500 xc:white >/dev/null 2>&1 &
    x_pids+=("$!")
    local other second
    other=$(x_wait_window "Other work") || fail "the other window did not appear"
    xdotool windowactivate --sync "$other"
    x_poll 10 focused "$other" || fail "the other window did not get the focus"
    "$folder/ticklane" >"$x_work/second.log" 2>&1 &
    second=$!
    x_poll 10 ended "$second" || { kill "$second"; fail "the second start did not end"; }
    wait "$second" || fail "the second start ended with an error"
    x_poll 10 shown "$id" || fail "the second start did not show the window (state '$(wm_state "$id")')"
    x_poll 10 focused "$id" || fail "the second start did not give the window the focus"
    [ "$(d_sni_items | wc -l)" = 1 ] || fail "more than one item: $(d_sni_items | tr '\n' ' ')"
}

case_host_stopped() {
    start_desktop
    start_program
    kill -STOP "$d_sni_panel_pid"
    local started took
    started=$(date +%s%N)
    press "$id" alt+t
    x_poll 20 sh -c "[ \"\$(xprop -id $id WM_STATE 2>/dev/null | sed -n 's/.*window state: //p')\" = Iconic ]" ||
        { kill -CONT "$d_sni_panel_pid"; fail "Start Timer did not minimise the window (state '$(wm_state "$id")')"; }
    took=$((($(date +%s%N) - started) / 1000000))
    kill -CONT "$d_sni_panel_pid"
    # A D-Bus call waits 25 s for an answer by default.
    ((took < 3000)) || fail "Start Timer waited $took ms for the stopped host"
    ended "$pid" && fail "the program ended"
    return 0
}

"case_${case//-/_}"
echo "StatusNotifier check '$case' passed"
