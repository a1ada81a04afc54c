#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real program in a real X server, started as a user starts it: a copy of the built
# program in a folder of its own, beside its task and settings files. Every action is
# done once, as a user does it, after waiting for what lets it land. One case a run:
#   MainWindowCheck.sh PROGRAM SAMPLES CASE
#   tray-key     Alt+T hides the window into the tray; one click on the icon brings it
#                back; minimised while running it hides again, and one click brings it
#                back again; the close box ends the program and takes the icon away
#   tray-mouse   the same after a mouse click on Start Timer
#   tray-double  one double click on the icon brings the window back
#   second-start a second start while the window is hidden shows it, in front and
#                focused, and ends; so does one after a crash left its lock behind
#   missing      without a task file "File not found" shows, and the program ends with it
#   notray       a fixed window with a minimise button; without a tray host, starting the
#                timer leaves it minimised, and a second start shows it
#   slow-bus     on a clock 20,000 times as fast, where a session bus with no StatusNotifier
#                watcher answers later than the program's clock allows, that bus is still
#                no watcher: Start Timer hides the window into the XEmbed tray
#   faketime     on a sped-up clock, a job due two minutes after the start runs, is marked
#                and logged
#   ontime       on a sped-up clock, jobs due at three minutes in a row each start within
#                the first second of their minute, as their run-log sections tell
#   result       on a sped-up clock, a job that exits with code 23 while the window is in
#                the tray is shown so in its row once one click brings the window back (read
#                as a screen reader reads it), and `ticklane --status` says so
#   unseen       on a sped-up clock, a job's program that runs on is "running since" in
#                `ticklane --status` while the program runs, and "end not seen", the
#                list's words, once a signal has ended the program
#   silent-callers (with HELPER, ticklane_silent_callers) 1,500 callers that never write
#                flood the running Ticklane's socket: it stays idle (under 50 ms of
#                processor time a second), a job due meanwhile runs, and once they have
#                gone a second start shows the window
#   message      on a sped-up clock, one tick with a job whose program is missing and one
#                that exits 23 shows one balloon from the XEmbed tray, naming both (read
#                as a screen reader reads it), and no second balloon replaces it
set -euo pipefail
program=$1
samples=$2
case=$3
helper=${4:-}
source "$(dirname "$0")/../../support/xsession.sh"
source "$(dirname "$0")/../../support/task_file.sh"
source "$(dirname "$0")/../../support/a11y.sh"

# A program folder like a user's: the program and, unless told otherwise, the samples.
program_folder() {
    local folder="$x_work/$1"
    mkdir -p "$folder"
    x_copy_program "$program" "$folder"
    [ "${2:-}" = bare ] || cp "$samples/Ticklane.ini" "$samples/AppSettings.ini" "$folder/"
    echo "$folder"
}

iconic() { [ "$(wm_state "$1")" = Iconic ] && xprop -id "$1" _NET_WM_STATE | grep -q _NET_WM_STATE_HIDDEN; }

# Shown as a user sees it: mapped, and managed in the normal state (not iconic).
shown() { mapped "$1" && [ "$(wm_state "$1")" = Normal ]; }
# The window the window manager has given the focus.
focused() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }
# Stacked above the other window, as _NET_CLIENT_LIST_STACKING lists them (bottom first).
above() {
    xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //' | tr -d ' ' | tr ',' '\n' |
        awk -v a="$(printf '0x%x' "$1")" -v b="$(printf '0x%x' "$2")" '
            $0 == a {pa = NR} $0 == b {pb = NR} END {exit !(pa && pb && pa > pb)}'
}
# Hidden into the tray: unmapped and withdrawn (the window manager let it go).
withdrawn() { unmapped "$1" && { [ -z "$(wm_state "$1")" ] || [ "$(wm_state "$1")" = Withdrawn ]; }; }

# Starts the program in a folder of its own and waits for its window: sets id and pid.
start_program() {
    folder=$(program_folder app)
    x_spawn app "$folder/ticklane"
    pid=$x_last_pid
    id=$(x_wait_window Ticklane) || fail "the main window did not appear"
    x_poll 10 shown "$id" || fail "the main window is not managed (state '$(wm_state "$id")')"
}

# Start Timer by its access key or by a mouse click on the button, then waits until the
# window is gone and the tray host shows the icon, embedded and mapped.
start_timer() {
    if [ "$1" = key ]; then
        press "$id" alt+t
    else
        # The button's centre, in twips of the client area as the window's layout places it.
        local x y w h
        read -r x y w h < <(xwininfo -id "$id" | awk '/Absolute upper-left X/ {x=$NF}
            /Absolute upper-left Y/ {y=$NF} /Width:/ {w=$NF} /Height:/ {h=$NF}
            END {print x, y, w, h}')
        xdotool mousemove $((x + 4897 * w / 5595)) $((y + 487 * h / 3450)) click 1
    fi
    x_poll 10 withdrawn "$id" || fail "Start Timer did not hide the window (state '$(wm_state "$id")')"
    x_poll 10 has_tray_icon || fail "no tray icon appeared"
    # A window manager manages a window mapped again in the state its start hint names:
    # hidden with an iconic hint, the window would come back minimised, and so hide again.
    xprop -id "$id" WM_HINTS | grep -q 'Iconic' && fail "the hidden window keeps an iconic start hint"
    return 0
}

# One click (or one double click) on the tray icon.
click_icon() {
    local x y
    read -r _ x y < <(tray_icon)
    if [ "${1:-}" = double ]; then
        # A double click is one gesture: two presses a tenth of a second apart.
        xdotool mousemove "$x" "$y" click 1 sleep 0.1 click 1
    else
        xdotool mousemove "$x" "$y" click 1
    fi
}

# A later start in the same folder, which hands over to the running one and ends.
second_start() {
    local second
    "$folder/ticklane" >"$x_work/$1.log" 2>&1 &
    second=$!
    x_poll 10 ended "$second" || { kill "$second"; fail "the $1 did not end"; }
    wait "$second" || fail "the $1 ended with an error"
}

restored_by_one_click() {
    click_icon "${1:-}"
    x_poll 10 shown "$id" ||
        fail "one ${1:-single} click on the tray icon did not bring the window back (state '$(wm_state "$id")')"
}

case_tray_key() {
    x_start --wm --tray
    start_program
    has_tray_icon && fail "a tray icon before the timer was started"
    start_timer key
    restored_by_one_click

    # Minimised while the timer runs, it hides again, and one click brings it back again.
    xdotool windowminimize "$id"
    x_poll 10 withdrawn "$id" || fail "minimising while running did not hide the window"
    restored_by_one_click

    press "$id" alt+F4
    x_poll 10 ended "$pid" || fail "the close box did not end the program"
    has_tray_icon && fail "the tray icon outlived the program"
    # Its lock went with it: the next start runs.
    x_spawn app2 "$folder/ticklane"
    x_wait_window Ticklane >/dev/null || fail "no window on the start after the close"
}

case_tray_mouse() {
    x_start --wm --tray
    start_program
    start_timer mouse
    restored_by_one_click
}

case_tray_double() {
    x_start --wm --tray
    start_program
    start_timer key
    restored_by_one_click double
}

case_second_start() {
    x_start --wm --tray
    start_program
    start_timer key
    # The user works in another window meanwhile.
    display -title "Other work" -size 600x500 xc:white >/dev/null 2>&1 &
    x_pids+=("$!")
    local other
    other=$(x_wait_window "Other work") || fail "the other window did not appear"
    xdotool windowactivate --sync "$other"
    x_poll 10 focused "$other" || fail "the other window did not get the focus"
    second_start "second start"
    x_poll 10 shown "$id" || fail "the second start did not show the window (state '$(wm_state "$id")')"
    x_poll 10 focused "$id" || fail "the second start did not give the window the focus"
    above "$id" "$other" || fail "the second start left the window behind the other one"

    # A Ticklane that died leaves its lock and socket behind: the next start runs all the
    # same, and listens on a socket of its own, not the dead one's: a later start reaches it.
    kill -KILL "$pid"
    wait "$pid" 2>/dev/null || true
    x_spawn app2 "$folder/ticklane"
    id=$(x_wait_window Ticklane) || fail "no window on the start after a crash"
    x_poll 10 shown "$id" || fail "the window after a crash is not managed"
    start_timer key
    second_start "start after a crash"
    x_poll 10 shown "$id" || fail "the start after a crash did not show the window"
    x_poll 10 focused "$id" || fail "the start after a crash did not give the window the focus"
}

case_missing() {
    x_start --wm
    local folder id pid
    folder=$(program_folder bare bare)
    x_spawn app "$folder/ticklane"
    pid=$x_last_pid
    id=$(x_wait_window "File not found") || fail "no File not found message"
    xdotool search --onlyvisible --name '^Ticklane$' >/dev/null && fail "the main window showed"
    press "$id" Return
    x_poll 10 ended "$pid" || fail "the program did not end after the message"
}

case_notray() {
    x_start --wm
    local folder id
    folder=$(program_folder app)
    x_spawn app "$folder/ticklane"
    id=$(x_wait_window Ticklane) || fail "the main window did not appear"
    # A fixed size, a minimise button and no maximise button.
    local actions
    actions=$(xprop -id "$id" _NET_WM_ALLOWED_ACTIONS)
    [[ $actions == *_NET_WM_ACTION_MINIMIZE* ]] || fail "no minimise button: $actions"
    [[ $actions != *MAXIMIZE* && $actions != *RESIZE* ]] || fail "resizable or maximisable: $actions"
    press "$id" alt+t
    x_poll 10 iconic "$id" || fail "Alt+T without a tray host did not minimise the window"
    sleep 1 # it must stay minimised, not hide a moment later
    iconic "$id" || fail "the window did not stay minimised (state '$(wm_state "$id")')"
    second_start "second start"
    x_poll 10 shown "$id" || fail "the second start did not show the window (state '$(wm_state "$id")')"
}

case_slow_bus() {
    x_start --wm --tray
    d_bus_start
    local folder id
    folder=$(program_folder app)
    # Monday's start; the job's only day is Sunday, which this clock reaches in 26 s.
    printf '[Backup]\nCommandLine=true\nWindowMode=0\nSunday=8:30:00 AM\nHasRunToday=False\n' \
        >"$folder/Ticklane.ini"
    timer_started_on_clock '@2026-12-21 08:00:00 x20000'
}

case_faketime() {
    x_start --wm --tray
    local folder id
    folder=$(program_folder app bare)
    mkdir "$folder/logs"
    # 21 December 2026 is a Monday; the job is due two minutes after the program starts.
    task_job "Morning job" "touch \"$folder/ran\"" "8:30:00 AM" >"$folder/Ticklane.ini"
    task_settings "$folder/logs" >"$folder/AppSettings.ini"
    # libfaketime runs the monotonic clock ten times faster and shortens poll's waits to
    # match, so Qt's 25-second timer fires every 2.5 real seconds.
    x_spawn app faketime -f '@2026-12-21 08:28:00 x10' "$folder/ticklane"
    id=$(x_wait_window Ticklane) || fail "the main window did not appear"
    press "$id" alt+t
    x_poll 60 test -e "$folder/ran" || fail "the job was not started"
    x_poll 10 grep -qx 'HasRunToday=True' "$folder/Ticklane.ini" || fail "HasRunToday not written"
    local log="$folder/logs/log-21-12-2026.txt"
    x_poll 10 test -e "$log" || fail "no log file of the day"
    grep -q '^\[12/21/26 8:30:[0-5][0-9] AM\]$' "$log" || fail "no section of the tick: $(cat "$log")"
    grep -qx 'Morning job="Morning job" was executed successfully.' "$log" ||
        fail "no log entry: $(cat "$log")"
}

case_silent_callers() {
    x_start --wm --tray
    local folder id listener crowd before after
    folder=$(program_folder app bare)
    # 21 December 2026 is a Monday; the job is due at the first tick after Start Timer.
    # The clock runs at its own pace: the callers are held for the whole 3 seconds each.
    task_job "Morning job" "touch \"$folder/ran\"" "8:30:00 AM" >"$folder/Ticklane.ini"
    task_settings >"$folder/AppSettings.ini"
    # The socket in a runtime folder of the check's own, named after the program's folder;
    # the usual limit of 1,024 descriptors, whatever this machine's is.
    export XDG_RUNTIME_DIR=$x_work/runtime
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    local socket
    socket=$XDG_RUNTIME_DIR/ticklane-$(printf '%s' "$(realpath "$folder")" | sha1sum | cut -c1-20)
    x_spawn app prlimit --nofile=1024: faketime -f '@2026-12-21 08:29:45' "$folder/ticklane"
    id=$(x_wait_window Ticklane) || fail "the main window did not appear"
    press "$id" alt+t
    x_poll 10 withdrawn "$id" || fail "Start Timer did not hide the window"

    x_spawn crowd "$helper" "$socket" 1500
    crowd=$x_last_pid
    x_poll 10 grep -q '^ready' "$x_work/crowd.log" || fail "the callers did not call: $(cat "$x_work/crowd.log")"
    listener=$(awk '/^ready/ {print $2}' "$x_work/crowd.log")
    [ "${listener:-0}" -gt 0 ] || fail "no Ticklane listened on $socket"
    # Processor time, user and system, in clock ticks, over three seconds.
    cpu() { awk '{print $14 + $15}' "/proc/$listener/stat"; }
    before=$(cpu)
    sleep 3
    after=$(cpu)
    local used_ms=$(((after - before) * 1000 / $(getconf CLK_TCK)))
    echo "1,500 silent callers: $used_ms ms of processor time in 3 s"
    [ "$used_ms" -lt 150 ] || fail "the flooded Ticklane used $used_ms ms of processor time in 3 s"
    x_poll 60 test -e "$folder/ran" || fail "the job due while flooded was not started"

    x_end "$crowd"
    second_start "second start after the flood"
    x_poll 10 shown "$id" || fail "the second start after the flood did not show the window"
}

case_ontime() {
    x_start --wm --tray
    local folder id minute
    folder=$(program_folder app bare)
    mkdir "$folder/logs"
    for minute in 30 31 32; do
        task_job "Job $minute" "true" "8:$minute:00 AM"
    done >"$folder/Ticklane.ini"
    task_settings "$folder/logs" >"$folder/AppSettings.ini"
    # Four times faster: the period's tick that would come first after 8:30 comes at about
    # 8:30:05 to 8:30:15, depending on when Start Timer lands; later minutes fall at other
    # points of the 25-second cycle.
    x_spawn app faketime -f '@2026-12-21 08:29:40 x4' "$folder/ticklane"
    id=$(x_wait_window Ticklane) || fail "the main window did not appear"
    press "$id" alt+t
    local log="$folder/logs/log-21-12-2026.txt"
    x_poll 90 grep -q '^Job 32=' "$log" || fail "the three jobs did not start: $(cat "$log" 2>/dev/null)"
    local sections
    sections=$(grep '^\[' "$log" | tr '\n' ' ')
    [ "$sections" = "[12/21/26 8:30:00 AM] [12/21/26 8:31:00 AM] [12/21/26 8:32:00 AM] " ] ||
        fail "not started in the first second of their minutes: $sections"
}

# The program of $folder started on the faked clock CLOCK, its timer started by Alt+T, and
# the window gone into the tray: sets id.
timer_started_on_clock() {
    x_spawn app faketime -f "$1" "$folder/ticklane"
    id=$(x_wait_window Ticklane) || fail "the main window did not appear"
    x_poll 10 shown "$id" || fail "the main window is not managed"
    press "$id" alt+t
    x_poll 10 withdrawn "$id" || fail "Start Timer did not hide the window"
    x_poll 10 has_tray_icon || fail "no tray icon appeared"
}

# The one job Backup of $folder runs COMMAND half a minute after the program starts on a
# clock ten times as fast (21 December 2026 is a Monday): the program started, its timer
# too (sets id).
backup_due_soon() {
    cat >"$folder/Ticklane.ini" <<INI
[Backup]
CommandLine=$1
WindowMode=0
Monday=8:30:00 AM
HasRunToday=False
INI
    timer_started_on_clock '@2026-12-21 08:29:30 x10'
}

case_result() {
    x_start --wm --tray
    a11y_start
    local folder id
    folder=$(program_folder app bare)
    cp "$samples/AppSettings.ini" "$folder/"
    backup_due_soon 'sh -c "exit 23"'
    x_poll 60 grep -qx 'HasRunToday=True' "$folder/Ticklane.ini" || fail "the job was not started"
    click_icon
    x_poll 10 shown "$id" || fail "one click on the tray icon did not bring the window back"
    # The row follows the run to its end; read until the screen reader's view shows it.
    row_shows() { window_texts | grep -qx 'Backup, exit code 23, next Mon 8:30 AM'; }
    x_poll 10 row_shows || fail "the row does not show the result: $(window_texts)"
    local texts
    texts=$(window_texts)
    grep -qx 'Last run: ended with exit code 23 at 8:30 AM' <<<"$texts" ||
        fail "the row's tool tip does not tell the result: $texts"
    local status rc=0
    status=$("$folder/ticklane" --status) || rc=$?
    [ "$rc" = 1 ] || fail "--status ended with $rc, not 1: $status"
    grep -q '^Backup .*ended with exit code 23 at 8:30 AM' <<<"$status" ||
        fail "--status does not print the result: $status"
}

case_unseen() {
    x_start --wm --tray
    local folder id
    folder=$(program_folder app bare)
    cp "$samples/AppSettings.ini" "$folder/"
    # The job's program tells its id, so that the check ends it: it outlives the program.
    backup_due_soon "sh -c \"echo \$\$ >'$folder/job.pid'; exec sleep 600\""
    local app=$x_last_pid
    x_poll 60 test -s "$folder/job.pid" || fail "the job did not start"
    # Started in a session of its own: its group is ended with it.
    local job
    job=$(ps -o pgid= -p "$(cat "$folder/job.pid")" | tr -d ' ')
    [ -n "$job" ] || fail "the job ended at once"
    x_pids+=("$job")
    local status
    status=$("$folder/ticklane" --status) || true
    grep -q '^Backup  *running since 8:30 AM' <<<"$status" ||
        fail "--status beside the running program: $status"
    # faketime runs the program as its child and ends at once on the signal; the program
    # ends once it has closed, and lets go of its folder then.
    local ticklane
    ticklane=$(pgrep -P "$app" -x ticklane) || ticklane=$app
    x_end "$app"
    # Ended: gone, or a zombie that nobody reaps (it was faketime's).
    gone() { ! grep -qs '^State:[[:space:]]*[A-Y]' "/proc/$1/status"; }
    x_poll 10 gone "$ticklane" || fail "the program did not end on its signal"
    kill -0 "$(cat "$folder/job.pid")" || fail "the job's program ended with Ticklane"
    status=$("$folder/ticklane" --status) || true
    grep -q '^Backup  *started at 8:30 AM, end not seen' <<<"$status" ||
        fail "--status once the program ended: $status"
    x_end "$job"
}

# Qt's own balloons on an XEmbed tray: one at a time, each new one in place of the last.
case_message() {
    x_start --wm --tray
    a11y_start
    local folder id
    folder=$(program_folder app bare)
    task_settings >"$folder/AppSettings.ini"
    # 21 December 2026 is a Monday; the jobs are due 20 s after the program starts. The
    # clock runs four times faster, so that a balloon (10 s on the program's clock) stays
    # long enough to be read as a screen reader reads it.
    {
        task_job Backup "/nonexistent/rsync -a /home /mnt" "8:30:00 AM"
        task_job Report 'sh -c "exit 23"' "8:30:00 AM"
    } >"$folder/Ticklane.ini"
    timer_started_on_clock '@2026-12-21 08:29:40 x4'
    local icon
    icon=$(tray_icon)
    icon=$((${icon%% *}))
    # The balloons: the program's own windows shown beside its hidden one and its icon.
    balloons() {
        local w
        for w in $(xdotool search --onlyvisible --class ticklane 2>/dev/null); do
            [ "$w" = "$id" ] || [ "$w" = "$icon" ] || echo "$w"
        done
    }
    has_balloon() { [ -n "$(balloons)" ]; }
    x_poll 60 has_balloon || fail "no balloon appeared"
    local balloon i
    balloon=$(balloons | head -n 1)
    [ -z "${SHOTS:-}" ] || import -window root "$SHOTS/balloon.png"
    # Read until the screen reader's view has the balloon's labels, each read whole: the
    # balloon goes after 10 s on the program's clock, 2.5 s here.
    balloon_tells() {
        window_texts >"$x_work/texts.txt" || return 1
        local line
        for line in '2 Ticklane jobs failed' 'Backup: /nonexistent/rsync: No such file or directory' \
            'Report: ended with exit code 23 at 8:30 AM'; do
            grep -qF "$line" "$x_work/texts.txt" || return 1
        done
    }
    x_poll 10 balloon_tells || fail "the balloon does not name both jobs: $(cat "$x_work/texts.txt")"
    # Each message is a new balloon in place of the last: a second one, told apart or
    # waiting for the first's time (10 s on the program's clock, 2.5 s here), is here by now.
    local seen=$balloon w
    for ((i = 0; i < 40; i++)); do
        for w in $(balloons); do
            [[ " $seen " == *" $w "* ]] || seen+=" $w"
        done
        sleep 0.1
    done
    [ "$seen" = "$balloon" ] || fail "more than one balloon for one tick: $seen"
}

"case_${case//-/_}"
echo "main window check '$case' passed"
