#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Bryndle and starts it. Arguments go to the
# program. By default it runs in a private network namespace, so that its discovery reaches
# no real network; set BRYNDLE_HOST_NETWORK=1 to use this machine's network.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BRYNDLE_BUILD_DIR:-$repo/build}
"$repo/scripts/deps.sh"
BRYNDLE_BUILD_DIR=$build "$repo/scripts/build.sh" --target bryndle
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
fi
if [ "${BRYNDLE_HOST_NETWORK:-}" = 1 ]; then
  exec "$build/bryndle" "$@"
fi
exec "$repo/scripts/in_netns.sh" "$build/bryndle" "$@"
