#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The catch-up soak: runs ticklane_catchup_soak under a sped-up faked clock and stops it,
# with everything it started, as a laptop sleeps: for each RUN:STOP pair (seconds of the
# faked clock) it lets the program run RUN seconds, then holds it with SIGSTOP for STOP
# seconds, then lets it go on with SIGCONT. The driver then checks every start against its
# model of the ticks it saw.
#   CatchUpSoak.sh FAKETIME DRIVER START SECONDS SPEED RUN:STOP...
set -euo pipefail
faketime=$1
driver=$2
start=$3
seconds=$4
speed=$5
shift 5
source "$(dirname "${BASH_SOURCE[0]}")/../support/processes.sh"

work=$(mktemp -d)
group=
cleanup() {
    if [ -n "$group" ]; then
        kill -CONT -- "-$group" 2>/dev/null || true
        end_group "$group"
    fi
    rm -rf "$work"
}
trap cleanup EXIT

real() { awk -v s="$1" -v x="$speed" 'BEGIN { printf "%.3f", s / x }'; }

# A process group of its own, so that a stop holds the program and what it started.
setsid "$faketime" -f "@$start x$speed" "$driver" "$seconds" "$work/ready" >"$work/out" 2>&1 &
group=$!

# The stops count from the first tick.
for ((i = 0; i < 300; i++)); do
    [ -f "$work/ready" ] && break
    kill -0 "$group" 2>/dev/null || break
    sleep 0.1
done
if [ ! -f "$work/ready" ]; then
    cat "$work/out"
    echo "FAIL: no first tick within 30 s" >&2
    exit 1
fi

for span in "$@"; do
    sleep "$(real "${span%:*}")"
    kill -STOP -- "-$group"
    sleep "$(real "${span#*:}")"
    kill -CONT -- "-$group"
done

status=0
wait "$group" || status=$?
group=
cat "$work/out"
exit "$status"
