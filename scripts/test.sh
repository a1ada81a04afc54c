#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds Ticklane when needed and runs its tests through CTest.
#   scripts/test.sh             the suite (build/)
#   scripts/test.sh --sanitize  the suite built with AddressSanitizer and UBSan
#                               (build-asan/), then each fuzz target's short run
#                               (build-fuzz/, built with clang)
#   scripts/test.sh --all       both, as CI runs them
#   scripts/test.sh --long      the long runs: each fuzz target for 10 minutes and a
#                               whole week of soak around each daylight-saving change
# Further arguments go to ctest. TICKLANE_WERROR=ON in the environment (CI sets it) builds
# every folder with warnings as errors.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=normal
case ${1:-} in
--sanitize | --all | --long) mode=${1#--}; shift ;;
esac

# Set-up builds build/ once, with TICKLANE_WERROR as the environment gives it.
scripts/setup.sh --tests
jobs=$(nproc)
werror=()
[ -z "${TICKLANE_WERROR:-}" ] || werror=(-DTICKLANE_WERROR="$TICKLANE_WERROR")

# The suite of one build folder. The checks of the real program in a window (label
# "display") run one at a time after the rest, each once: one that fails has found a bug.
suite() {
    local dir=$1
    shift
    ctest --test-dir "$dir" --output-on-failure -j"$jobs" -LE display "$@"
    ctest --test-dir "$dir" --output-on-failure -L display "$@"
}

normal() {
    suite build "$@"
}

sanitize() {
    cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTICKLANE_SANITIZE=ON "${werror[@]}"
    cmake --build build-asan -j"$jobs"
    suite build-asan "$@"
    fuzz_build
    ctest --test-dir build-fuzz --output-on-failure -j"$jobs" "$@"
}

fuzz_build() {
    cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
        -DTICKLANE_FUZZ=ON "${werror[@]}"
    cmake --build build-fuzz -j"$jobs"
}

long() {
    fuzz_build
    # The soak runs wait on the clock, not the processor: they run beside the fuzzers, in a
    # process group of their own, so that a failed fuzz run can end them and all they
    # started instead of leaving them running after this script.
    setsid ctest --test-dir build -C long -L long --output-on-failure -j"$jobs" "$@" &
    local soak=$!
    local status=0
    ctest --test-dir build-fuzz -C long -L long --output-on-failure -j"$jobs" "$@" || status=$?
    if ((status != 0)); then
        echo "A fuzz run failed: ending the soak runs" >&2
        kill -TERM -- "-$soak" 2>/dev/null || true
        wait "$soak" || true
        return "$status"
    fi
    wait "$soak"
}

case $mode in
normal) normal "$@" ;;
sanitize) sanitize "$@" ;;
all) normal "$@" && sanitize "$@" ;;
long) long "$@" ;;
esac
