#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds everything and runs every test, isolated from
# the real network. Extra arguments go to ctest.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BRYNDLE_BUILD_DIR:-$repo/build}
"$repo/scripts/deps.sh"
BRYNDLE_BUILD_DIR=$build "$repo/scripts/build.sh"
# Twice as many tests as processors: many of them spend their time waiting on timers and
# sockets, not computing.
jobs=$(( $(nproc) * 2 ))
exec "$repo/scripts/in_netns.sh" ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@"
