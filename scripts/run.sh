#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what building and running Ticklane needs, builds the program alone when needed
# and starts it. The sample Ticklane.ini and AppSettings.ini are placed beside the program
# only when no such files are there yet.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
exec build/ticklane "$@"
