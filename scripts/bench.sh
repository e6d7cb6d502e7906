#!/usr/bin/env bash
# Builds everything and runs the transfer benchmarks in a fresh network namespace, two running
# copies on its loopback:
#   scripts/bench.sh                  both, with their default sizes
#   scripts/bench.sh large [MIB...]   one file of each size (default 1024 and 4096) over HTTPS,
#                                     with curl (and nginx, where it is installed) as yardsticks
#   scripts/bench.sh files [NxK...]   a folder of N files of K KiB (default 2000x16 and 20000x4)
#                                     against curl to nginx over one kept-alive connection
#   scripts/bench.sh flood [N:S...]   N multicast announcements in S seconds from made-up
#                                     addresses (default 30000:5 and 100000:20) at a copy on a
#                                     private LAN of three namespaces, with a bystander asking
#                                     its info endpoint (needs root)
#   scripts/bench.sh MIB...           the large-file one, as before
# Needs about twice the largest size free in TMPDIR (or BRYNDLE_BENCH_DIR). As root it
# installs nginx-light when it is missing.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BRYNDLE_BUILD_DIR:-$repo/build}
"$repo/scripts/deps.sh"
if ! command -v nginx >/dev/null && [ "$(id -u)" = 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq && apt-get install -y -qq --no-install-recommends nginx-light >/dev/null
fi
# At most three jobs: the machine is shared.
BRYNDLE_BUILD_DIR=$build "$repo/scripts/build.sh" -j "${BRYNDLE_BUILD_JOBS:-3}" --target all bryndle_bench

large() {
  "$repo/scripts/in_netns.sh" "$repo/bench/transfer_bench.sh" "$build/bryndle" \
    "$build/transfer_driver" "$@"
}
files() {
  "$repo/scripts/in_netns.sh" "$repo/bench/many_files_bench.sh" "$build/bryndle" \
    "$build/transfer_driver" "$@"
}

flood() {
  # Makes its own namespaces, so it does not run inside another.
  "$repo/bench/discovery_flood_bench.sh" "$build/bryndle" "$@"
}

case "${1:-}" in
  "") large && files ;;
  flood) shift; flood "$@" ;;
  large) shift; large "$@" ;;
  files) shift; files "$@" ;;
  *) large "$@" ;;
esac
