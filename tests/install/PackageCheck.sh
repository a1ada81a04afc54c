#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Debian package, checked without root and without installing it: made by CPack from
# the build, unpacked with dpkg-deb -x, its layout read, the program run from there (through
# /usr/bin/ticklane) for --version and --next, once as a user who may not write its folder
# (the files made in that user's ~/.config/ticklane from the samples) and once as the
# folder's owner (a portable copy: the files beside the program, nothing in the home); then
# the package's own file list taken away again leaves nothing behind. lintian, where it is
# installed, reports no error.
#   PackageCheck.sh BUILD_DIR     (exit 77: skipped, a tool missing)
set -uo pipefail
build_dir=$1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for tool in cpack dpkg-deb dpkg-shlibdeps file; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (scripts/setup.sh --tests installs it)"; exit 77; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
if ! cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    echo "FAIL: cpack made no package"
    exit 1
fi
deb=$(ls "$work"/out/ticklane_*.deb)
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"

# ---- What it holds
root=$work/root
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x failed"
for f in usr/lib/ticklane/ticklane usr/lib/ticklane/libticklane_window.so \
    usr/share/applications/ticklane.desktop usr/share/icons/hicolor/32x32/apps/ticklane.png \
    usr/share/icons/hicolor/scalable/apps/ticklane.svg usr/share/doc/ticklane/copyright \
    usr/share/doc/ticklane/README.md usr/share/doc/ticklane/changelog.Debian.gz \
    usr/share/man/man1/ticklane.1.gz usr/share/ticklane/Ticklane.ini usr/share/ticklane/AppSettings.ini; do
    [ -e "$root/$f" ] || fail "the package has no $f"
done
[ "$(readlink "$root/usr/bin/ticklane")" = ../lib/ticklane/ticklane ] ||
    fail "usr/bin/ticklane is not the relative link to the program: $(readlink "$root/usr/bin/ticklane")"
grep -qx 'Exec="/usr/lib/ticklane/ticklane"' "$root/usr/share/applications/ticklane.desktop" ||
    fail "the menu entry does not start /usr/lib/ticklane/ticklane"
outside=$(cd "$root" && find . -mindepth 1 -maxdepth 1 ! -name usr)
[ -z "$outside" ] || fail "the package puts files outside /usr: $outside"
for f in Ticklane.ini AppSettings.ini uninstall.sh installed-files.txt; do
    [ ! -e "$root/usr/lib/ticklane/$f" ] || fail "the package puts $f in the program's folder"
done
file "$root/usr/lib/ticklane/ticklane" | grep -q 'not stripped' && fail "the program is not stripped"
dpkg-deb -f "$deb" Depends | grep -q libqt6widgets6 || fail "the package does not depend on Qt Widgets"

# ---- The program, run from there
# A user who may not write the program's folder: nobody when this runs as root, whom no
# mode stops; the user's home is its own. The sanitizer suite's suppressions go along.
as_user=()
if [ "$(id -u)" -eq 0 ]; then
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    chmod -R a+rX "$root"
fi
home=$work/home
mkdir -p "$home"
[ "$(id -u)" -eq 0 ] && chown 65534:65534 "$home"
san=()
if [[ ${LSAN_OPTIONS:-} == *suppressions=* ]]; then
    supp=${LSAN_OPTIONS#*suppressions=}
    supp=${supp%%:*}
    cp "$supp" "$work/lsan.supp" && chmod 644 "$work/lsan.supp"
    san=(LSAN_OPTIONS="${LSAN_OPTIONS/"suppressions=$supp"/"suppressions=$work/lsan.supp"}")
fi
run() { # USER_ARGS... -- HOME ARGS...
    local who=()
    while [ "$1" != -- ]; do who+=("$1"); shift; done
    shift
    local h=$1
    shift
    (cd / && "${who[@]}" env -i PATH=/usr/bin:/bin HOME="$h" TZ="${TZ:-UTC}" LANG=C.UTF-8 \
        ASAN_OPTIONS="${ASAN_OPTIONS:-}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-}" "${san[@]}" \
        timeout 20 "$root/usr/bin/ticklane" "$@")
}
samples=$root/usr/share/ticklane
out=$(run "${as_user[@]}" -- "$home" --version 2>&1) || fail "--version exited $?: $out"
[[ $out =~ ^Ticklane\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "--version printed '$out'"
[ ! -e "$home/.config" ] || fail "--version made files in the home"
if [ ${#as_user[@]} -eq 0 ] && [ -w "$root/usr/lib/ticklane" ]; then
    chmod a-w "$root/usr/lib/ticklane"
fi
out=$(run "${as_user[@]}" -- "$home" --next 2>&1) || fail "--next exited $?: $out"
grep -q 'Morning note' <<<"$out" && grep -q 'Sunday evening' <<<"$out" ||
    fail "--next did not list the sample jobs: $out"
config=$home/.config/ticklane
[ "$(stat -c %a "$config" 2>/dev/null)" = 700 ] || fail "$config is not a folder of the user's alone"
for f in Ticklane.ini AppSettings.ini; do
    cmp -s "$samples/$f" "$config/$f" || fail "$config/$f is not the sample"
done
out=$(run "${as_user[@]}" -- "$home" --help 2>&1)
grep -q 'XDG_CONFIG_HOME/ticklane' <<<"$out" || fail "--help does not say where the files go: $out"
chmod u+w "$root/usr/lib/ticklane"

# The owner of the unpacked folder, which it may write: a portable copy keeps the files
# beside the program and makes nothing in the home.
home2=$work/home2
mkdir -p "$home2"
out=$(run -- "$home2" --next 2>&1); rc=$?
[ "$rc" -eq 1 ] && grep -qF "$root/usr/lib/ticklane" <<<"$out" ||
    fail "--next in a writable folder without a task file: exit $rc, '$out'"
[ -z "$(ls -A "$home2")" ] || fail "a portable copy made files in the home: $(ls -A "$home2")"

# ---- Removal: the package's own file list taken away leaves nothing, so the runs wrote
# nothing into the package's folders.
dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./||; s|/$||' | grep -v '^$' | sort -r >"$work/list"
while read -r path; do
    if [ -d "$root/$path" ] && [ ! -L "$root/$path" ]; then
        rmdir "$root/$path" 2>/dev/null || fail "after removal $path still holds: $(ls -A "$root/$path")"
    else
        rm -f "$root/$path" || fail "cannot remove $path"
    fi
done <"$work/list"
left=$(find "$root" -mindepth 1)
[ -z "$left" ] || fail "files not in the package's list: $left"

if command -v lintian >/dev/null; then
    lint=$(lintian --fail-on error "$deb" 2>&1) || fail "lintian reports an error: $lint"
    echo "lintian: ${lint:-no tags}"
else
    echo "lintian is not installed: scripts/package.sh runs it"
fi

[ "$failures" -eq 0 ] && echo "package checks passed"
exit $((failures > 0))
