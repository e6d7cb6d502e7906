# shellcheck shell=bash
# Sourced by the two-host whole-program runs (screen_lan.sh, transfer_lan.sh): two network
# namespaces, PREFIX1 and PREFIX2, joined by a veth pair (eth0 on both sides); host N has the
# address SUBNET.N/24, and multicast goes over the pair.
#
#   lan_require_root              exits 77 (skipped) without root or without iproute2
#   lan_make_hosts PREFIX SUBNET  the two hosts; exits 77 when namespaces cannot be made
#   lan_delete_hosts PREFIX       removes them again (for the caller's EXIT trap)

lan_require_root() {
  [ "$(id -u)" = 0 ] || { echo "skipped: needs root"; exit 77; }
  command -v ip >/dev/null || { echo "skipped: needs iproute2"; exit 77; }
}

lan_make_hosts() {
  local prefix=$1 subnet=$2 i
  ip netns add "${prefix}1" 2>/dev/null || { echo "skipped: cannot create network namespaces"; exit 77; }
  ip netns add "${prefix}2"
  ip link add eth0 netns "${prefix}1" type veth peer name eth0 netns "${prefix}2"
  for i in 1 2; do
    ip -n "${prefix}${i}" link set lo up
    ip -n "${prefix}${i}" addr add "${subnet}.${i}/24" dev eth0
    ip -n "${prefix}${i}" link set eth0 multicast on up
    ip -n "${prefix}${i}" route add 224.0.0.0/4 dev eth0 2>/dev/null || true
  done
}

lan_delete_hosts() {
  local i
  for i in 1 2; do ip netns delete "${1}${i}" 2>/dev/null; done
}
