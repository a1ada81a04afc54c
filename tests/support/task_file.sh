# SPDX-License-Identifier: MIT
# Task files and settings for the checks of the real program, as a user writes them.
# Source it; each function prints the text, for the caller to write or append.

# A job section: NAME runs COMMAND at TIME on Mondays and no other day, not yet run today,
# in window mode MODE (0 when left out).
task_job() {
    printf '[%s]\nCommandLine=%s\nWindowMode=%s\nMonday=%s\n' "$1" "$2" "${4:-0}" "$3"
    printf '%s=\n' Tuesday Wednesday Thursday Friday Saturday Sunday
    printf 'HasRunToday=False\n'
}

# The settings: the run log kept in FOLDER, or no log when no folder is given.
task_settings() {
    if [ -n "${1:-}" ]; then
        printf '[Application Settings]\nCreateLog=True\nFolderPath=%s\n' "$1"
    else
        printf '[Application Settings]\nCreateLog=False\nFolderPath=\n'
    fi
}
