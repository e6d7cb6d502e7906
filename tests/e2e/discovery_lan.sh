#!/usr/bin/env bash
# Three hosts on one private LAN (network namespaces joined by a bridge, 10.77.0.0/24), and a
# fourth that announces itself and answers every request with a body that never ends:
#  1. all three run discovery and must find each other by multicast;
#  2. host 3 keeps away from the multicast group, host 1 scans: the scan must find host 3;
#  3. throughout, each endless answer is let go of soon after its cap, its connection closed.
# Every step waits for what it needs (a host listening, a host found), bounded, never for a
# fixed time.
# Needs root; exits 77 (skipped) without it or when namespaces cannot be made.
set -uo pipefail
driver=${1:?usage: discovery_lan.sh DRIVER}
[ "$(id -u)" = 0 ] || { echo "skipped: needs root"; exit 77; }
command -v ip >/dev/null || { echo "skipped: needs iproute2"; exit 77; }

prefix="dl$(( $$ % 100000 ))"
work=$(mktemp -d)
endless_pid=
cleanup() {
  [ -n "$endless_pid" ] && kill "$endless_pid" 2>/dev/null
  for ns in $(ip netns list 2>/dev/null | awk '{print $1}' | grep -E "^${prefix}([0-9]+|hub)$"); do
    ip netns delete "$ns" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT

hub="${prefix}hub"
ip netns add "$hub" 2>/dev/null || { echo "skipped: cannot create network namespaces"; exit 77; }
ip -n "$hub" link set lo up
ip -n "$hub" link add br0 type bridge
ip -n "$hub" link set br0 up
for i in 1 2 3 4; do
  host="${prefix}${i}"
  ip netns add "$host"
  ip -n "$host" link set lo up
  ip link add "${prefix}v${i}" netns "$hub" type veth peer name eth0 netns "$host"
  ip -n "$hub" link set "${prefix}v${i}" master br0 up
  ip -n "$host" addr add "10.77.0.${i}/24" dev eth0
  ip -n "$host" link set eth0 multicast on up
  ip -n "$host" route add 224.0.0.0/4 dev eth0 2>/dev/null || true
done

# run PHASE HOST ARGS...: one driver in its host, with a settings folder of its own.
run() {
  local phase=$1 i=$2; shift 2
  mkdir -p "$work/config$i"
  XDG_CONFIG_HOME="$work/config$i" ip netns exec "${prefix}${i}" \
    "$driver" --alias "Host$i" "$@" >"$work/$phase-$i.log" 2>&1 &
  drivers+=($!)
}

# Waits for the drivers started so far.
wait_drivers() {
  wait "${drivers[@]}"
  drivers=()
}
drivers=()

# wait_for_line FILE LINE SECONDS: FILE gets a line that is exactly LINE within SECONDS.
wait_for_line() {
  local i
  for i in $(seq 1 $(($3 * 10))); do
    grep -qx "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# wait_endless SECONDS HOST...: every connection the endless peer took has been let go of,
# and each HOST made at least one.
wait_endless() {
  local seconds=$1 i; shift
  for i in $(seq 1 $((seconds * 10))); do
    python3 - "$work/endless.jsonl" "$@" <<'PY' && return 0
import json, sys
try:
    entries = [json.loads(l) for l in open(sys.argv[1])]
except (OSError, ValueError):
    sys.exit(1)
hosts = {e["peer"] for e in entries}
sys.exit(0 if all(e["closed"] for e in entries) and all(h in hosts for h in sys.argv[2:]) else 1)
PY
    sleep 0.1
  done
  return 1
}

# check PHASE HOST WANTED_IP METHOD: the host's device list has WANTED_IP, found by METHOD
# unless METHOD is empty.
check() {
  python3 - "$work/$1-$2.log" "$3" "$4" <<'PY'
import json, sys
lines = [l for l in open(sys.argv[1]) if l.startswith('[')]
devices = json.loads(lines[-1]) if lines else []
ok = any(d["ip"] == sys.argv[2] and (not sys.argv[3] or sys.argv[3] in d["methods"]) for d in devices)
if not ok:
    print(f"{sys.argv[1]}: {sys.argv[2]} not found by {sys.argv[3]} in {devices}")
sys.exit(0 if ok else 1)
PY
}

ip netns exec "${prefix}4" python3 "$(dirname "$0")/endless_peer.py" 10.77.0.4 47258 "$work/endless.jsonl" \
  >"$work/endless.log" 2>&1 &
endless_pid=$!

failed=0
# The hosts start discovery together once all three listen (making a key takes a while, and
# longer on a busy machine), and stop once each has heard the other two and has let go of
# the endless peer's answers.
for i in 1 2 3; do
  others=$(for j in 1 2 3; do [ "$j" != "$i" ] && printf '10.77.0.%s:multicast,' "$j"; done)
  run multicast "$i" --seconds 150 --go-file "$work/go" --stop-file "$work/stop" --expect "$others"
done
for i in 1 2 3; do
  wait_for_line "$work/multicast-$i.log" ready 60 || { echo "host $i did not start"; failed=1; }
done
touch "$work/go"
for i in 1 2 3; do
  wait_for_line "$work/multicast-$i.log" found 60 || echo "host $i did not hear every other host"
done
wait_endless 30 10.77.0.1 10.77.0.2 10.77.0.3 ||
  echo "the endless peer's answers were not all let go of: $(cat "$work/endless.jsonl")"
touch "$work/stop"
wait_drivers
for i in 1 2 3; do
  for j in 1 2 3; do
    [ "$i" = "$j" ] && continue
    # A later register answer may replace the entry, so the multicast sighting is read from
    # the discovery log.
    grep -q "\[DISCOVER/UDP\] Host$j (10.77.0.$j," "$work/multicast-$i.log" ||
      { echo "host $i did not hear host $j by multicast"; failed=1; }
    check multicast "$i" "10.77.0.$j" "" || failed=1
  done
done

run scan 3 --seconds 150 --no-multicast --stop-file "$work/stop-scan"
wait_for_line "$work/scan-3.log" ready 60 || { echo "host 3 did not start for the scan"; failed=1; }
run scan 1 --seconds 60 --scan --expect 10.77.0.3:http
wait "${drivers[-1]}"
touch "$work/stop-scan"
wait_drivers
check scan 1 10.77.0.3 http || failed=1

wait_endless 30 || true
kill "$endless_pid"
wait "$endless_pid" 2>/dev/null
python3 - "$work/endless.jsonl" <<'PY' || failed=1
import json, sys
entries = [json.loads(l) for l in open(sys.argv[1])]
# Our answers are capped at 1 MiB; the rest is what the kernels' socket buffers held.
limit = 64 * 1024 * 1024
bad = [e for e in entries if e["sent"] > limit or not e["closed"]]
if not entries or bad:
    print(f"endless answers: {len(entries)} connections, held too long: {bad}")
sys.exit(0 if entries and not bad else 1)
PY

if [ "$failed" != 0 ]; then
  for log in "$work"/*.log; do echo "== $log"; tail -n 30 "$log"; done
  exit 1
fi
echo "discovery on the LAN: ok"
