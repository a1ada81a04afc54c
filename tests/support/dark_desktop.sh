# SPDX-License-Identifier: MIT
# Sourced by the checks and scripts that show the real program in a dark theme: Breeze
# Dark's colours as KDE Plasma keeps them in kdeglobals, which Qt reads on a KDE desktop.
#   dark_desktop DIR    # writes DIR/kdeglobals; sets dark_env, the environment to start
#                       # the program with (env "${dark_env[@]}" PROGRAM)
dark_desktop() {
    mkdir -p "$1"
    cat >"$1/kdeglobals" <<'KDE'
[Colors:Button]
BackgroundNormal=49,54,59
ForegroundNormal=239,240,241
[Colors:Selection]
BackgroundNormal=61,174,233
ForegroundNormal=252,252,252
[Colors:View]
BackgroundNormal=35,38,41
ForegroundNormal=239,240,241
ForegroundLink=29,153,243
ForegroundVisited=155,89,182
[Colors:Window]
BackgroundNormal=49,54,59
ForegroundNormal=239,240,241
KDE
    dark_env=(XDG_CURRENT_DESKTOP=KDE KDE_SESSION_VERSION=5 "XDG_CONFIG_HOME=$1")
}
