#!/usr/bin/env bash
# Builds everything and runs the transfer benchmark in a fresh network namespace: two running
# copies on its loopback, a file of each size in MiB (default 1024 and 4096) over HTTPS, and
# curl (and nginx, where it is installed) as yardsticks. Needs about twice the largest size free
# in TMPDIR (or BRYNDLE_BENCH_DIR).
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BRYNDLE_BUILD_DIR:-$repo/build}
"$repo/scripts/deps.sh"
BRYNDLE_BUILD_DIR=$build "$repo/scripts/build.sh"
exec "$repo/scripts/in_netns.sh" "$repo/bench/transfer_bench.sh" "$build/bryndle" \
  "$build/transfer_driver" "$@"
