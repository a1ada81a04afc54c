#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs Ticklane for the current user: the program (a Release build, stripped) with its
# task file in ~/.local/opt/ticklane, a "ticklane" link in ~/.local/bin, a menu entry and
# icons in ~/.local/share, and with --autostart an entry in ~/.config/autostart that starts
# it at login with its timer running, "ticklane --start" (XDG_DATA_HOME and
# XDG_CONFIG_HOME are honoured). Run it again to update: a Ticklane.ini or AppSettings.ini
# already there is never overwritten.
set -euo pipefail

usage() {
    echo "Usage: $0 [--autostart] [--prefix DIR] [--build-dir DIR]"
    echo "  --autostart      also start Ticklane when you log in"
    echo "  --prefix DIR     install folder (default ~/.local/opt/ticklane)"
    echo "  --build-dir DIR  install from this finished build instead of building build-install/"
}

autostart=0
prefix="${HOME:?HOME is not set}/.local/opt/ticklane"
build=""
while (($#)); do
    case $1 in
    --autostart) autostart=1 ;;
    --prefix) prefix=${2:?--prefix needs a folder}; shift ;;
    --build-dir) build=${2:?--build-dir needs a folder}; shift ;;
    -h | --help) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
    esac
    shift
done
prefix=$(realpath -m -- "$prefix")

cd "$(dirname "$0")/.."
if [ -z "$build" ]; then
    # A build of its own, of the program alone, optimised; the install strips it.
    scripts/setup.sh --release build-install
    build=build-install
fi
cmake --install "$build" --prefix "$prefix" --strip
if ((autostart)); then
    cmake --install "$build" --prefix "$prefix" --component autostart
fi

echo "Ticklane is installed in $prefix; your task file is $prefix/Ticklane.ini."
case ":$PATH:" in
*":$HOME/.local/bin:"*) ;;
*) echo "Note: $HOME/.local/bin is not on your PATH; start Ticklane from the menu or as $prefix/ticklane." ;;
esac
