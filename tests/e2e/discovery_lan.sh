#!/usr/bin/env bash
# Three hosts on one private LAN (network namespaces joined by a bridge, 10.77.0.0/24), and a
# fourth that announces itself and answers every request with a body that never ends:
#  1. all three run discovery and must find each other by multicast;
#  2. host 3 keeps away from the multicast group, host 1 scans: the scan must find host 3;
#  3. throughout, each endless answer is let go of soon after its cap, its connection closed.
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
for i in 1 2 3; do run multicast "$i" --seconds 5; done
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

run scan 3 --seconds 6 --no-multicast
sleep 1
run scan 1 --seconds 4 --scan
wait_drivers
check scan 1 10.77.0.3 http || failed=1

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
