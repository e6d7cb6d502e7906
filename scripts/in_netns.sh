#!/usr/bin/env bash
# Runs a command in a fresh network namespace: loopback, plus one private LAN interface
# (lan0, 10.77.0.1/24, multicast on) whose other end leads nowhere. Nothing leaves the machine.
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: in_netns.sh CMD [ARG...]" >&2; exit 2; }
if [ -n "${BRYNDLE_IN_NETNS:-}" ]; then exec "$@"; fi

setup='
  set -e
  ip link set lo up
  if ip link add lan0 type veth peer name lan0peer 2>/dev/null; then
    ip link set lan0peer up
    ip link set lan0 multicast on
    ip addr add 10.77.0.1/24 dev lan0
    ip link set lan0 up
    ip route add 224.0.0.0/4 dev lan0 2>/dev/null || true
  fi
  export BRYNDLE_IN_NETNS=1
  exec "$@"'

if [ "$(id -u)" = 0 ]; then
  exec unshare --net -- bash -c "$setup" in_netns "$@"
fi
# Without root, a user namespace gives us the rights to set up a network namespace.
exec unshare --user --map-root-user --net -- bash -c "$setup" in_netns "$@"
