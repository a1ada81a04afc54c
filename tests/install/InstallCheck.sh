#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs into a fresh home folder and checks the layout (the program stripped, icons of
# every size, the menu entry opening the window and the autostart entry starting the
# timer); installs again over an edited task file and settings and checks they are kept;
# starts the installed program through its link in ~/.local/bin from a folder without a
# task file and checks it reads the install folder's; uninstalls and checks that only the
# install's own files went, with the folders it made once they are empty. Then: the default
# install folder is that of the user installing, not of the one who configured the build,
# and a package build stages everything below DESTDIR without touching the home.
#   InstallCheck.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2
source "$source_dir/tests/support/xsession.sh"
source "$source_dir/tests/support/task_file.sh"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
must_exist() { for f in "$@"; do [ -e "$f" ] || fail "$f is missing"; done; }
must_be_gone() { for f in "$@"; do [ ! -e "$f" ] && [ ! -L "$f" ] || fail "$f is still there"; done; }
same() { cmp -s "$1" "$2" || fail "$1 differs from $2"; }

export HOME=$x_work/home
unset XDG_DATA_HOME XDG_CONFIG_HOME
mkdir -p "$HOME/.local/bin"
prefix=$HOME/.local/opt/ticklane
link=$HOME/.local/bin/ticklane
entry=$HOME/.local/share/applications/ticklane.desktop
icons=$HOME/.local/share/icons/hicolor
icon=$icons/32x32/apps/ticklane.png
autostart=$HOME/.config/autostart/ticklane.desktop
install() { "$source_dir/scripts/install.sh" --build-dir "$build_dir" "$@" >"$x_work/install.log"; }

# ---- First install: the layout, without autostart
echo "a tool of the user's" >"$HOME/.local/bin/other-tool"
install
module=$prefix/libticklane_window.so
must_exist "$prefix/ticklane" "$module" "$prefix/uninstall.sh" "$entry" "$icon"
[ -x "$prefix/ticklane" ] || fail "the program is not executable"
same "$prefix/Ticklane.ini" "$source_dir/samples/Ticklane.ini"
same "$prefix/AppSettings.ini" "$source_dir/samples/AppSettings.ini"
[ -L "$link" ] && [ "$(readlink "$link")" = "$prefix/ticklane" ] || fail "$link is not a link to the program"
grep -qx "Exec=\"$prefix/ticklane\"" "$entry" || fail "the desktop entry does not start the program"
grep -qx "Icon=ticklane" "$entry" || fail "the desktop entry does not name the icon"
same "$icon" "$source_dir/resources/icon/101.png"
for size in 16 24 32 48 64 128; do
    [ "$(identify -format '%m %wx%h' "$icons/${size}x$size/apps/ticklane.png")" = "PNG ${size}x$size" ] ||
        fail "no ${size}x$size PNG icon"
done
grep -q '<svg' "$icons/scalable/apps/ticklane.svg" || fail "no scalable icon"
# Stripped: neither debug information nor a symbol table is left in the program or its
# window module.
for file in "$prefix/ticklane" "$module"; do
    if readelf -S --wide "$file" | grep -qE ' \.(debug_info|symtab) '; then
        fail "the installed $file is not stripped"
    fi
done
must_be_gone "$autostart"
# Nothing of the build folder is left in the program or the module for them to load from.
for file in "$prefix/ticklane" "$module"; do
    if readelf -d "$file" | grep -qF "$build_dir"; then
        fail "the installed $file names the build folder"
    fi
done

# ---- The user's own task file, settings and a log; a second install keeps them
mkdir "$prefix/logs"
{ echo; task_job "Edited by the user" true "9:00 AM" 1; } >>"$prefix/Ticklane.ini"
task_settings "$prefix/logs" >"$prefix/AppSettings.ini"
printf '[12/21/2026 9:00:00 AM]\nEdited by the user="Edited by the user" was executed successfully.\n' \
    >"$prefix/logs/log-21-12-2026.txt"
cp "$prefix/Ticklane.ini" "$x_work/tasks.kept"
cp "$prefix/AppSettings.ini" "$x_work/settings.kept"
install --autostart
same "$prefix/Ticklane.ini" "$x_work/tasks.kept"
same "$prefix/AppSettings.ini" "$x_work/settings.kept"
grep -qx "Exec=\"$prefix/ticklane\" --start" "$autostart" ||
    fail "the autostart entry does not start the program with its timer running"
grep -qx "Exec=\"$prefix/ticklane\"" "$entry" || fail "the menu entry does not open the window"

# An update rewrites an autostart entry an older install made, so that it runs the jobs.
sed -i 's/ --start$//' "$autostart"
install
grep -qx "Exec=\"$prefix/ticklane\" --start" "$autostart" || fail "an update left the old autostart entry"

# ---- Started through the link from a folder without a task file, the program finds the
# install folder's: its window appears, where a program looking beside the link would
# have said "File not found".
mkdir "$x_work/elsewhere"
x_start
cd "$x_work/elsewhere"
x_spawn ticklane "$link"
cd "$source_dir"
x_wait_window Ticklane >/dev/null || fail "the program started through the link showed no window"
if xdotool search --name '^File not found$' >/dev/null 2>&1; then
    fail "the program started through the link did not find its task file"
fi

# ---- Uninstall: the install's files go, the user's stay, and so does each folder the
# install made that holds a file of the user's; the other folders it made go.
echo "[Desktop Entry]" >"$HOME/.local/share/applications/users-own.desktop"
"$prefix/uninstall.sh" >"$x_work/uninstall.log"
must_be_gone "$prefix/ticklane" "$module" "$prefix/uninstall.sh" "$prefix/installed-files.txt" \
    "$link" "$entry" "$icon" "$autostart" "$icons" "$HOME/.config"
same "$prefix/Ticklane.ini" "$x_work/tasks.kept"
same "$prefix/AppSettings.ini" "$x_work/settings.kept"
must_exist "$prefix/logs/log-21-12-2026.txt" "$HOME/.local/bin/other-tool" \
    "$HOME/.local/share/applications/users-own.desktop"

# ---- The XDG settings choose the places; a file of the user's where the link would go
# is left alone, and an uninstall from the source tree removes the whole install folder.
export HOME=$x_work/home2 XDG_DATA_HOME=$x_work/data XDG_CONFIG_HOME=$x_work/config
mkdir -p "$HOME/.local/bin"
echo "the user's own ticklane script" >"$HOME/.local/bin/ticklane"
cp "$HOME/.local/bin/ticklane" "$x_work/script.kept"
"$source_dir/scripts/install.sh" --build-dir "$build_dir" --prefix "$x_work/opt" --autostart \
    >"$x_work/install2.log" 2>&1
must_exist "$x_work/opt/ticklane" "$XDG_DATA_HOME/applications/ticklane.desktop" \
    "$XDG_DATA_HOME/icons/hicolor/32x32/apps/ticklane.png" "$XDG_CONFIG_HOME/autostart/ticklane.desktop"
must_be_gone "$HOME/.local/share" "$HOME/.config"
same "$HOME/.local/bin/ticklane" "$x_work/script.kept"
"$source_dir/scripts/uninstall.sh" --prefix "$x_work/opt" >"$x_work/uninstall2.log"
must_be_gone "$x_work/opt/ticklane" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"
same "$HOME/.local/bin/ticklane" "$x_work/script.kept"
# Only the samples, now the user's, are left in the install folder.
[ "$(ls -A "$x_work/opt" | sort | tr '\n' ' ')" = "AppSettings.ini Ticklane.ini " ] ||
    fail "the install folder holds more than the user's files: $(ls -A "$x_work/opt")"

# ---- The default install folder is worked out when the install runs: a home other than
# the one the build folder was configured in gets the install.
if grep -qx 'CMAKE_INSTALL_PREFIX:STRING=~/.local/opt/ticklane' "$build_dir/CMakeCache.txt"; then
    export HOME=$x_work/home3
    unset XDG_DATA_HOME XDG_CONFIG_HOME
    mkdir -p "$HOME"
    cmake --install "$build_dir" >"$x_work/install3.log"
    must_exist "$HOME/.local/opt/ticklane/ticklane" "$HOME/.local/opt/ticklane/Ticklane.ini" \
        "$HOME/.local/share/applications/ticklane.desktop"
    [ "$(readlink "$HOME/.local/bin/ticklane")" = "$HOME/.local/opt/ticklane/ticklane" ] ||
        fail "the link does not lead to the install in the installing user's home"
    "$HOME/.local/opt/ticklane/uninstall.sh" >"$x_work/uninstall3.log"
    must_be_gone "$HOME/.local/opt/ticklane/ticklane" "$HOME/.local/opt/ticklane/libticklane_window.so" \
        "$HOME/.local/bin/ticklane"
else
    echo "skipped the default-folder install: $build_dir was configured with a prefix of its own"
fi

# ---- A package build: staged below DESTDIR for the folder it will run from, with the
# menu entry, icons and link in the system's places and nothing in the home.
export HOME=$x_work/home4
unset XDG_DATA_HOME XDG_CONFIG_HOME
mkdir -p "$HOME"
stage=$x_work/stage
DESTDIR=$stage cmake --install "$build_dir" --prefix /opt/ticklane --strip >"$x_work/stage.log"
must_exist "$stage/opt/ticklane/ticklane" "$stage/opt/ticklane/libticklane_window.so" \
    "$stage/opt/ticklane/Ticklane.ini" \
    "$stage/opt/ticklane/AppSettings.ini" "$stage/usr/share/applications/ticklane.desktop" \
    "$stage/usr/share/icons/hicolor/32x32/apps/ticklane.png" \
    "$stage/usr/share/icons/hicolor/scalable/apps/ticklane.svg"
[ "$(readlink "$stage/usr/bin/ticklane")" = /opt/ticklane/ticklane ] ||
    fail "the staged link does not name the program where it will run"
grep -qx 'Exec="/opt/ticklane/ticklane"' "$stage/usr/share/applications/ticklane.desktop" ||
    fail "the staged menu entry does not name the program where it will run"
must_be_gone "$stage/opt/ticklane/installed-files.txt"
[ -z "$(ls -A "$HOME")" ] || fail "a staged install put files in the home: $(ls -A "$HOME")"
if DESTDIR=$stage cmake --install "$build_dir" --prefix /opt/ticklane --component autostart \
    >"$x_work/stage-autostart.log" 2>&1; then
    fail "an autostart entry, one user's choice, was staged"
fi

echo "install check passed"
