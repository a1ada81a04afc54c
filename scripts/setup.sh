#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages Ticklane needs when they are missing, then configures and
# builds it. Safe to run again: it only does what is not done yet.
#   scripts/setup.sh              what building and running the program needs; builds the
#                                 program alone in build/
#   scripts/setup.sh --tests      also the test tools; builds everything in build/: the
#                                 program, the tests and the benchmarks
#   scripts/setup.sh --release DIR
#                                 what the program needs; builds the program alone, as a
#                                 Release build, in DIR (the install's own build)
set -euo pipefail
cd "$(dirname "$0")/.."

mode=program
dir=build
case ${1:-} in
--tests) mode=tests ;;
--release) mode=release; dir=${2:?--release needs a build folder} ;;
"") ;;
*) echo "Usage: $0 [--tests | --release DIR]" >&2; exit 2 ;;
esac

# A compiler, CMake and Qt; qt6-base-dev brings the libraries and plugins Qt runs on;
# libxcb1-dev the X11 calls that tell a window manager which title bar buttons to draw.
packages=(cmake make g++ qt6-base-dev libxcb1-dev)
if [ "$mode" = tests ]; then
    # GoogleTest and Google Benchmark; an X server, a window manager, a tray host and
    # the X tools for the checks of the real program; a clock faker for the runs on a
    # sped-up clock; clang with its sanitizer and libFuzzer runtimes for the fuzz build;
    # sway, waybar and their tools for the Wayland checks, a session bus, and the
    # accessibility bus through which a check reads the windows as a screen reader does,
    # with the bindings its reader script uses; the Debian tools that make and read the
    # package (CPack's DEB generator asks dpkg-shlibdeps and file for the libraries it
    # depends on).
    # libclang-rt-dev is the runtime package of the same LLVM release as clang, whatever
    # that release is.
    packages+=(libgtest-dev libgmock-dev libbenchmark-dev
               xvfb xauth xdotool openbox trayer x11-utils imagemagick faketime
               clang libclang-rt-dev
               sway waybar grim wtype qt6-wayland jq dbus-daemon libglib2.0-bin at-spi2-core
               gir1.2-atspi-2.0 python3-gi dbus-bin lxqt-panel dunst
               dpkg-dev file)
fi
scripts/install_packages.sh "${packages[@]}"

# TICKLANE_WERROR=ON in the environment (CI sets it) configures with warnings as errors, so
# that the one build is the one the tests run. CMake's messages (a tool not found, a check
# left out) are shown.
werror=()
[ -z "${TICKLANE_WERROR:-}" ] || werror=(-DTICKLANE_WERROR="$TICKLANE_WERROR")

case $mode in
tests)
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTICKLANE_BUILD_TESTS=ON \
        -DTICKLANE_BUILD_BENCH=ON "${werror[@]}"
    cmake --build build -j"$(nproc)"
    ;;
program)
    # A build folder the suite configured keeps its tests; a new one builds none.
    options=()
    [ -f build/CMakeCache.txt ] || options=(-DTICKLANE_BUILD_TESTS=OFF -DTICKLANE_BUILD_BENCH=OFF)
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" "${werror[@]}"
    cmake --build build -j"$(nproc)" --target ticklane
    ;;
release)
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DTICKLANE_BUILD_TESTS=OFF \
        -DTICKLANE_BUILD_BENCH=OFF "${werror[@]}"
    cmake --build "$dir" -j"$(nproc)" --target ticklane
    ;;
esac
