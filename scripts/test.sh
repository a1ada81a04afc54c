#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds Ticklane when needed and runs every test through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
ctest --test-dir build --output-on-failure -j"$(nproc)" "$@"
