#!/usr/bin/env bash
# Configures and builds into $BRYNDLE_BUILD_DIR (default: build/). Extra CMake options come
# from $BRYNDLE_CMAKE_ARGS; extra build arguments (targets) from the command line.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BRYNDLE_BUILD_DIR:-$repo/build}
# shellcheck disable=SC2086
cmake -S "$repo" -B "$build" -G Ninja ${BRYNDLE_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" "$@"
