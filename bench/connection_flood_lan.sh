#!/usr/bin/env bash
# connection_flood_lan.sh PROGRAM: a flood of held connections on a private three-host LAN
# (/work/shared/tools/netns or NETNS=...). Host 1 runs the program over HTTPS; host 2 holds
# 8 addresses x 40 TLS connections (handshake done, one byte sent, made again when dropped);
# host 3, the bystander, asks for the device's info 15 times, one every 0.2 s, each on a new
# connection with 3 s to answer. Prints the bystander's count, the attack's figures and how
# long the program took to end on SIGTERM. Needs root. Processor sets (taskset) keep the three
# apart: PROGRAM_CPUS, ATTACK_CPUS, PROBE_CPUS (defaults 2-3, 4-5, 6).
set -euo pipefail
program=$(realpath "${1:?usage: connection_flood_lan.sh PROGRAM}")
netns=${NETNS:-/work/shared/tools/netns}
here=$(dirname "$(realpath "$0")")
prefix=${FLOOD_PREFIX:-cflood}
sources=${FLOOD_SOURCES:-8}
per_source=${FLOOD_PER_SOURCE:-40}
port=47258
work=$(mktemp -d)
program_pid=
attack_pid=
cleanup() {
  [ -n "$attack_pid" ] && kill "$attack_pid" 2>/dev/null
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null && wait "$program_pid" 2>/dev/null
  "$netns" down "$prefix" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

"$netns" lan "$prefix" 3 >/dev/null
addresses=()
for i in $(seq 1 "$sources"); do
  addresses+=("10.77.0.$((100 + i))")
  "$netns" exec "${prefix}2" ip addr add "10.77.0.$((100 + i))/24" dev eth0
done

mkdir -p "$work/config/Skiffra" "$work/home" "$work/received"
cat >"$work/config/Skiffra/settings.json" <<EOF
{"bryndle.sk_alias": "Flooded", "bryndle.sk_https": true,
 "bryndle.sk_destination": "$work/received",
 "bryndle.sk_signaling_servers": "[\\"wss://stand-in.invalid/v1/ws\\"]",
 "bryndle.sk_stun_servers": "[\\"stun:stand-in.invalid:5349\\"]"}
EOF
HOME="$work/home" XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=offscreen \
  "$netns" exec "${prefix}1" taskset -c "${PROGRAM_CPUS:-2-3}" "$program" >"$work/program.log" 2>&1 &
program_pid=$!

probe() {
  "$netns" exec "${prefix}3" taskset -c "${PROBE_CPUS:-6}" python3 "$here/connection_flood.py" \
    probe 10.77.0.1 "$port" "$@"
}
for _ in $(seq 1 60); do
  probe --count 1 --timeout 1 2>/dev/null | grep -q '"answered": 1' && break
  sleep 0.5
done
probe --count 1 | tail -1 | grep -q '"answered": 1' || { echo "the program does not answer"; exit 1; }
# The netns tool, ip and taskset each exec the next: $program_pid is the program itself.
rss_before=$(ps -o rss= -p "$program_pid" | tr -d ' ')

IFS=,
"$netns" exec "${prefix}2" taskset -c "${ATTACK_CPUS:-4-5}" python3 "$here/connection_flood.py" \
  attack 10.77.0.1 "$port" --sources "${addresses[*]}" --per-source "$per_source" \
  --seconds 40 >"$work/attack.json" &
attack_pid=$!
unset IFS
sleep "${FLOOD_WAIT:-8}"  # the table fills (FLOOD_WAIT: seconds before the bystander asks)
echo "bystander, while $sources addresses hold $per_source connections each:"
probe --count 15 --interval 0.2 --timeout 3 | tee "$work/probe.json"
wait "$attack_pid" || true
attack_pid=
echo "attack: $(cat "$work/attack.json")"
rss_after=$(ps -o rss= -p "$program_pid" | tr -d ' ')
echo "resident memory: ${rss_before:-?} KiB before, ${rss_after:-?} KiB after"

started=$(date +%s%N)
kill -TERM "$program_pid"
wait "$program_pid" 2>/dev/null || true
program_pid=
echo "ended on SIGTERM after $(( ($(date +%s%N) - started) / 1000000 )) ms"
