#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Removes what scripts/install.sh put in place: the program, its link, menu entry, icons and
# autostart entry, as listed in the install folder's installed-files.txt, and then each
# folder the install made once it is left empty. Your Ticklane.ini, AppSettings.ini and
# logs stay, and so does the install folder while it holds them.
# The install folder has a copy of this script, which removes the install it lies in.
set -euo pipefail

usage() {
    echo "Usage: $0 [--prefix DIR]   (default: the install this script lies in, else ~/.local/opt/ticklane)"
}

here=$(cd "$(dirname "$0")" && pwd)
if [ -f "$here/installed-files.txt" ]; then
    prefix=$here
else
    prefix="${HOME:?HOME is not set}/.local/opt/ticklane"
fi
while (($#)); do
    case $1 in
    --prefix) prefix=${2:?--prefix needs a folder}; shift ;;
    -h | --help) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
    esac
    shift
done
prefix=$(realpath -m -- "$prefix")
manifest=$prefix/installed-files.txt
if [ ! -f "$manifest" ]; then
    echo "No Ticklane install in $prefix: $manifest is missing." >&2
    exit 1
fi

tab=$'\t'
folders=()
while IFS=$tab read -r kind path; do
    case $kind in
    # A link is removed only while it is still a link: a file put there since is the user's.
    link) [ -L "$path" ] || continue ;;
    file) [ -f "$path" ] || continue ;;
    dir) folders+=("$path"); continue ;;
    *) continue ;;
    esac
    rm -f -- "$path"
    echo "Removed $path"
done <"$manifest"
rm -f -- "$manifest"

if rmdir -- "$prefix" 2>/dev/null; then
    echo "Removed $prefix"
else
    echo "Kept $prefix with your files in it:"
    ls -A -- "$prefix"
fi
# The folders the install made, each once it is empty: a folder holding anything else
# (a file of the user's, another program's icon) stays. Deepest first, so that a folder
# emptied by the removal of the one inside it goes too.
if ((${#folders[@]})); then
    while IFS= read -r folder; do
        [ -d "$folder" ] && [ ! -L "$folder" ] && rmdir -- "$folder" 2>/dev/null &&
            echo "Removed $folder"
    done < <(printf '%s\n' "${folders[@]}" | sort -r)
fi
true
