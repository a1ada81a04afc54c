#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real program's --check, --next and --status with no display at all: they must
# answer without a window system, print what the library prints and exit with the code a
# script expects. None of the command-line forms may load a Qt library; the window's module
# is opened only for a window, and one missing or broken is told in a line, not a crash.
# Usage: CommandLineCheck.sh PROGRAM DATA_FOLDER
set -u
program=$1
data=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# No display, no platform plugin chosen: a window would fail to open here.
run() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 20 "$program" "$@"; }

out=$(run --check "$data/broken.ini" 2>/dev/null); rc=$?
[ "$rc" -eq 1 ] || fail "--check on broken jobs exited $rc, not 1"
[ "$out" = "$(cat "$data/broken.expected")" ] || fail "--check printed other lines:
$out"

out=$(run --check "$data/sound.ini" 2>&1); rc=$?
[ "$rc" -eq 0 ] && [ -z "$out" ] || fail "--check on sound jobs: exit $rc, output '$out'"

out=$(run --next "$data/sound.ini" 2>&1); rc=$?
[ "$rc" -eq 0 ] || fail "--next exited $rc"
[ "$(head -n 1 <<<"$out" | cut -c1-4)" = NEXT ] || fail "--next printed no heading: $out"
[ "$(wc -l <<<"$out")" -eq 3 ] || fail "--next printed other than a heading and two jobs: $out"

# --status reads the results beside the task file: 1 when a job's last run failed.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$data/sound.ini" "$work/Ticklane.ini"
out=$(run --status "$work/Ticklane.ini" 2>&1); rc=$?
[ "$rc" -eq 0 ] || fail "--status without results exited $rc, not 0: $out"
job=$(grep -m1 -o '^\[[^]]*\]' "$data/sound.ini" | tr -d '[]')
printf '# Ticklane results 1\nexited\t2026-12-21T17:00:00\t2026-12-21T17:05:00\t23\t0\t-\t%s\t\n' \
    "$job" >"$work/Ticklane.results"
out=$(run --status "$work/Ticklane.ini" 2>&1); rc=$?
[ "$rc" -eq 1 ] || fail "--status after an exit code 23 exited $rc, not 1"
grep -q "^$job  *ended with exit code 23 at 5:05 PM" <<<"$out" || fail "--status printed: $out"
[ "$(ls -A "$work" | wc -l)" -eq 2 ] ||
    fail "--status wrote beside the task file: $(ls -A "$work")"

err=$(run --frobnicate 2>&1 >/dev/null); rc=$?
[ "$rc" -eq 2 ] || fail "an unknown argument exited $rc, not 2"
grep -q '^Usage: ticklane' <<<"$err" || fail "no usage on stderr: $err"
grep -q -- '--frobnicate' <<<"$err" || fail "the message does not name the unknown argument: $err"

for option in --version -V; do
    out=$(run "$option" 2>&1); rc=$?
    [ "$rc" -eq 0 ] || fail "$option exited $rc"
    [[ $out =~ ^Ticklane\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "$option printed '$out'"
done
for option in --help -h; do
    out=$(run "$option" 2>/dev/null); rc=$?
    [ "$rc" -eq 0 ] && grep -q '^Usage: ticklane' <<<"$out" || fail "$option: exit $rc, stdout '$out'"
done

# The window itself, asked for where there is no display: one line saying so, exit 1,
# not Qt's abort. Both forms, the plain start and the start with the timer running.
for form in "" --start; do
    err=$(run $form 2>&1 >/dev/null); rc=$?
    [ "$rc" -eq 1 ] || fail "a start${form:+ with $form} without a display exited $rc, not 1"
    [ "$(wc -l <<<"$err")" -eq 1 ] && grep -q 'no display' <<<"$err" && grep -q -- '--check' <<<"$err" ||
        fail "a start${form:+ with $form} without a display said: $err"
done

# A display named that is not there (an X server not running, a Wayland socket gone): one
# line naming it, exit 1, before any Qt library is loaded (Qt itself would abort with 134).
unused_x=""
for ((n = 4000; n < 4100; n++)); do
    [ -e "/tmp/.X11-unix/X$n" ] || grep -q "@/tmp/.X11-unix/X$n\$" /proc/net/unix || { unused_x=$n; break; }
done
runtime=$(mktemp -d)
: >"$runtime/wayland-gone" # a file where a socket was
for case in "x DISPLAY=:$unused_x" "wayland WAYLAND_DISPLAY=wayland-gone XDG_RUNTIME_DIR=$runtime"; do
    read -r kind setting <<<"$case"
    ld=$runtime/ld-$kind
    err=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM $setting LD_DEBUG=files LD_DEBUG_OUTPUT="$ld" \
        timeout 20 "$program" 2>&1 >/dev/null); rc=$?
    [ "$rc" -eq 1 ] || fail "a start on a $kind display not there exited $rc, not 1: $err"
    name=${setting%% *}; name=${name#*=}
    [ "$(wc -l <<<"$err")" -eq 1 ] && grep -qF -- " $name " <<<"$err" && grep -q -- '--check, --next and --status' <<<"$err" ||
        fail "a start on a $kind display not there said: $err"
    compgen -G "$ld.*" >/dev/null || fail "the loader wrote no trace to $ld.*"
    ! grep -qi 'file=.*qt' "$ld".* || fail "a start on a $kind display not there loaded Qt: $(grep -i -m1 'file=.*qt' "$ld".*)"
done
rm -rf "$runtime"

# No Qt library is linked into the program, nor loaded by a command-line form.
needed=$(readelf -d "$program" | grep NEEDED)
[ -n "$needed" ] || fail "readelf found no NEEDED entry in $program"
! grep -qi qt <<<"$needed" || fail "the program is linked to Qt: $needed"
! ldd "$program" | grep -qi qt || fail "ldd finds Qt below the program: $(ldd "$program" | grep -i qt)"
for form in "--check $data/broken.ini" "--next $data/sound.ini" "--status $data/sound.ini" --version --help --frobnicate; do
    loaded=$(LD_DEBUG=files run $form 2>&1 >/dev/null | grep 'file=' | grep -i qt)
    [ -z "$loaded" ] || fail "$form loaded Qt: $(head -n 1 <<<"$loaded")"
done

# A program folder with no window module, or a broken one: a window start says so on
# stderr in one line and exits with 1 (a crash would exit with 128 and more).
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$program" "$scratch/ticklane"
module=$scratch/libticklane_window.so
some_library=$(ldd "$program" | awk '/libm\.so/ { print $3 }')
# The loader would fault on a module cut short (SIGBUS) and wait for good on a FIFO: both
# are refused before it is called.
good_module=$(dirname "$program")/libticklane_window.so
for broken in missing garbage empty "without the entry" "cut to 400000 bytes" FIFO; do
    rm -f "$module"
    case $broken in
    garbage) head -c 4096 /dev/urandom >"$module" ;;
    empty) : >"$module" ;;
    "without the entry") cp "$some_library" "$module" ;;
    "cut to 400000 bytes") head -c 400000 "$good_module" >"$module" ;;
    FIFO) mkfifo "$module" ;;
    esac
    # A platform chosen, so that the module itself is what fails.
    err=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen timeout 20 "$scratch/ticklane" 2>&1 >/dev/null); rc=$?
    [ "$rc" -eq 1 ] || fail "a window start with the module $broken exited $rc, not 1"
    [ "$(wc -l <<<"$err")" -eq 1 ] && grep -q 'window cannot open' <<<"$err" ||
        fail "a window start with the module $broken said: $err"
done

[ "$failures" -eq 0 ] && echo "command-line checks passed"
exit $((failures > 0))
