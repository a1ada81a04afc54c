# SPDX-License-Identifier: MIT
# Sourced by the session helpers: the bounded wait and the end of a process that every
# check of the real program uses, whatever desktop it runs on.

# Polls a command every 0.1 s until it succeeds; fails after SECS seconds.
poll_for() {
    local secs=$1 i
    shift
    for ((i = 0; i < secs * 10; i++)); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

# The faketime wrappers among PID and the members of its process group. A wrapper keeps
# the clock it shares with its children in /dev/shm under its own pid, and a signal ends it
# before it takes them away; a later faketime given that pid again refuses to start
# ("sem_open: File exists"), so whoever ends one takes its clock away too.
faketime_wrappers() {
    local pid
    for pid in "$1" $(pgrep -g "$1" 2>/dev/null || true); do
        if [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = faketime ]; then echo "$pid"; fi
    done | sort -u
}

# Takes away the shared clocks of the faketime wrappers of those pids, once they ended.
forget_faketime_clocks() {
    local pid
    for pid in "$@"; do
        kill -0 "$pid" 2>/dev/null && continue
        rm -f "/dev/shm/faketime_shm_$pid" "/dev/shm/sem.faketime_sem_$pid"
    done
}

# Ends a process started in a group of its own, with its group, and reaps it.
end_group() {
    local wrappers
    wrappers=$(faketime_wrappers "$1")
    kill -- "-$1" 2>/dev/null || kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
    # shellcheck disable=SC2086
    forget_faketime_clocks $wrappers
}
