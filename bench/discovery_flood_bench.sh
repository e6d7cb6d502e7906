#!/usr/bin/env bash
# discovery_flood_bench.sh PROGRAM [COUNT:SECONDS...]: three hosts on a private LAN of network
# namespaces joined by a bridge (10.79.0.0/24): the program on host 1, an attacker on host 2
# sending COUNT multicast announcements within SECONDS, each from its own made-up source
# address with its own alias and fingerprint (default 30000:5 and 100000:20), and a bystander
# on host 3 asking the program's info endpoint every 0.2 s during the attack. For each run:
# the bystander's answers (all, and the worst 15 in a row), the program's largest RSS, the
# devices dropped over the rate (from its log), and how long it takes to end on SIGTERM sent
# as the attack ends (once the bystander's last probe is answered or timed out). Needs root and iproute2; nothing leaves the namespaces.
set -euo pipefail
program=$(realpath "${1:?usage: discovery_flood_bench.sh PROGRAM [COUNT:SECONDS...]}")
shift
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(30000:5 100000:20)
here=$(dirname "$(realpath "$0")")
[ "$(id -u)" = 0 ] || { echo "discovery_flood_bench: needs root"; exit 1; }

prefix="fb$(( $$ % 100000 ))"
work=$(mktemp -d)
program_pid=
cleanup() {
  [ -n "$program_pid" ] && kill -9 "$program_pid" 2>/dev/null
  for i in 1 2 3 br; do ip netns delete "${prefix}$i" 2>/dev/null; done
  [ -n "${BRYNDLE_BENCH_LOGS:-}" ] && mkdir -p "$BRYNDLE_BENCH_LOGS" &&
    cp "$work"/*.log "$BRYNDLE_BENCH_LOGS/" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

ip netns add "${prefix}br"
ip -n "${prefix}br" link add br0 type bridge
ip -n "${prefix}br" link set br0 up
for i in 1 2 3; do
  ip netns add "${prefix}$i"
  ip link add eth0 netns "${prefix}$i" type veth peer name "p$i" netns "${prefix}br"
  ip -n "${prefix}br" link set "p$i" master br0 up
  ip -n "${prefix}$i" link set lo up
  ip -n "${prefix}$i" addr add "10.79.0.$i/24" dev eth0
  ip -n "${prefix}$i" link set eth0 multicast on up
  ip -n "${prefix}$i" route add 224.0.0.0/4 dev eth0
done
# The made-up sources count as neighbours of host 1: no reverse-path drop, and its answers to
# them stay on the LAN (and find nobody).
ip -n "${prefix}1" route add 10.128.0.0/9 dev eth0
ip netns exec "${prefix}1" sysctl -qw net.ipv4.conf.all.rp_filter=0 net.ipv4.conf.eth0.rp_filter=0

rss_kib() { awk '/^VmRSS/ {print $2}' "/proc/$1/status" 2>/dev/null || echo 0; }

url=https://10.79.0.1:47258/api/skiffra/v2/info
printf '%-14s %8s %9s %11s %12s %12s %9s %11s\n' "announcements" "seconds" "answered" \
  "worst 15" "RSS before" "RSS most" "dropped" "SIGTERM s"
for case in "${cases[@]}"; do
  count=${case%:*} seconds=${case#*:}
  run="$work/$count"
  mkdir -p "$run/config/Skiffra" "$run/home"
  cat >"$run/config/Skiffra/settings.json" <<JSON
{"bryndle.sk_alias": "Target", "bryndle.sk_https": true,
 "bryndle.sk_signaling_servers": "[\"wss://stand-in.invalid/v1/ws\"]",
 "bryndle.sk_stun_servers": "[\"stun:stand-in.invalid:5349\"]"}
JSON
  HOME="$run/home" XDG_CONFIG_HOME="$run/config" QT_QPA_PLATFORM=offscreen \
    ip netns exec "${prefix}1" "$program" >"$work/program-$count.log" 2>&1 &
  program_pid=$!
  for _ in $(seq 1 150); do
    ip netns exec "${prefix}3" python3 "$here/info_probe.py" --url "$url" --seconds 0.2 \
      --interval 0.2 | grep -q '"answered": 1' && break
    sleep 0.2
  done
  before=$(rss_kib "$program_pid")
  most=$before
  ( while kill -0 "$program_pid" 2>/dev/null; do rss_kib "$program_pid"; sleep 0.1; done ) \
    >"$run/rss" &
  sampler=$!
  ip netns exec "${prefix}3" python3 "$here/info_probe.py" --url "$url" --seconds "$seconds" \
    >"$run/probe.json" &
  probe=$!
  ip netns exec "${prefix}2" python3 "$here/announce_flood.py" --count "$count" \
    --seconds "$seconds" --interface-address 10.79.0.2 >"$run/flood.json"
  wait "$probe" || true
  start=$(date +%s.%N)
  kill -TERM "$program_pid"
  wait "$program_pid" 2>/dev/null || true
  took=$(echo "$(date +%s.%N) - $start" | bc)
  program_pid=
  wait "$sampler" 2>/dev/null || true
  most=$(sort -n "$run/rss" | tail -1)
  dropped=$(grep -o 'Dropped [0-9]* devices heard' "$work/program-$count.log" |
    awk '{s += $2} END {print s + 0}')
  answered=$(python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); print("%d/%d %d" % (d["answered"], d["asked"], d["worst_of_15"]))' "$run/probe.json")
  printf '%-14s %8s %9s %11s %9s KiB %8s KiB %9s %11.2f\n' "$count" "$seconds" \
    "${answered% *}" "${answered#* }/15" "$before" "$most" "$dropped" "$took"
  cat "$run/flood.json" "$run/probe.json" >&2
done
