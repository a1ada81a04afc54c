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

# Ends a process started in a group of its own, with its group, and reaps it.
end_group() {
    kill -- "-$1" 2>/dev/null || kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}
