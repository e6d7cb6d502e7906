#!/usr/bin/env bash
# slow_body_flood_lan.sh PROGRAM: connections held by bodies that never come, on a private LAN
# of four hosts (/work/shared/tools/netns or NETNS=...). Host 1 runs the program over HTTPS with
# quick save; host 2 holds FLOOD_SOURCES addresses x FLOOD_PER_SOURCE connections, each a
# `register` POST announcing 1,000,000 bytes of body that trickles at one byte per 10 s, made
# again when dropped; host 4 uploads a file at 1 Mbit/s (curl --limit-rate) beside it; host 3,
# the bystander, asks for the device's info 20 times, one every 0.5 s, each on a new connection
# with 3 s to answer. Prints the bystander's count, whether the upload completed whole, and the
# attack's figures. Needs root. PROGRAM_CPUS, ATTACK_CPUS, PROBE_CPUS as taskset lists.
set -euo pipefail
program=$(realpath "${1:?usage: slow_body_flood_lan.sh PROGRAM}")
netns=${NETNS:-/work/shared/tools/netns}
here=$(dirname "$(realpath "$0")")
prefix=${FLOOD_PREFIX:-slowbody}
sources=${FLOOD_SOURCES:-8}
per_source=${FLOOD_PER_SOURCE:-64}
upload_bytes=${UPLOAD_BYTES:-1500000}
port=47258
work=$(mktemp -d)
program_pid=
attack_pid=
upload_pid=
cleanup() {
  [ -n "$attack_pid" ] && kill "$attack_pid" 2>/dev/null
  [ -n "$upload_pid" ] && kill "$upload_pid" 2>/dev/null
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null && wait "$program_pid" 2>/dev/null
  "$netns" down "$prefix" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

"$netns" lan "$prefix" 4 >/dev/null
addresses=()
for i in $(seq 1 "$sources"); do
  addresses+=("10.77.0.$((100 + i))")
  "$netns" exec "${prefix}2" ip addr add "10.77.0.$((100 + i))/24" dev eth0
done

mkdir -p "$work/config/Skiffra" "$work/home" "$work/received"
cat >"$work/config/Skiffra/settings.json" <<JSON
{"bryndle.sk_alias": "Flooded", "bryndle.sk_https": true, "bryndle.sk_quick_save": true,
 "bryndle.sk_destination": "$work/received",
 "bryndle.sk_signaling_servers": "[\\"wss://stand-in.invalid/v1/ws\\"]",
 "bryndle.sk_stun_servers": "[\\"stun:stand-in.invalid:5349\\"]"}
JSON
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

IFS=,
"$netns" exec "${prefix}2" taskset -c "${ATTACK_CPUS:-4-5}" python3 "$here/connection_flood.py" \
  trickle 10.77.0.1 "$port" --sources "${addresses[*]}" --per-source "$per_source" \
  --seconds "${FLOOD_SECONDS:-60}" >"$work/attack.json" &
attack_pid=$!
unset IFS
sleep "${FLOOD_WAIT:-12}"  # the connections are made and their grace has run out

# The real upload: a transfer request, then the file at 1 Mbit/s.
head -c "$upload_bytes" /dev/urandom >"$work/upload.bin"
answer=$("$netns" exec "${prefix}4" curl --silent --insecure --noproxy '*' --max-time 30 \
  -H 'Content-Type: application/json' --data-binary \
  '{"info":{"alias":"slow","version":"2.1","deviceType":"headless","fingerprint":"slow-fp","port":1,"protocol":"https"},
    "files":{"u1":{"id":"u1","fileName":"upload.bin","size":'"$upload_bytes"',"fileType":"application/octet-stream"}}}' \
  "https://10.77.0.1:$port/api/skiffra/v2/prepare-upload" 2>/dev/null || true)
query=$(python3 -c 'import json,sys; a=json.loads(sys.argv[1]); print("sessionId=%s&fileId=u1&token=%s" % (a["sessionId"], a["files"]["u1"]))' \
  "$answer" 2>/dev/null || true)
if [ -n "$query" ]; then
  "$netns" exec "${prefix}4" curl --silent --insecure --noproxy '*' --max-time 120 \
    --limit-rate 125k -o /dev/null -w '%{http_code} %{time_total}\n' -X POST -T "$work/upload.bin" \
    "https://10.77.0.1:$port/api/skiffra/v2/upload?$query" >"$work/upload.log" 2>&1 &
  upload_pid=$!
else
  echo "upload: no transfer request answered ($answer)"
fi

echo "bystander, while $sources addresses hold $per_source trickling bodies each:"
probe --count 20 --interval 0.5 --timeout 3 | tee "$work/probe.json" | tail -1
if [ -n "$upload_pid" ]; then
  wait "$upload_pid" || true
  upload_pid=
  if cmp -s "$work/upload.bin" "$work/received/upload.bin"; then whole=whole; else whole="NOT whole"; fi
  echo "upload at 1 Mbit/s: $(cat "$work/upload.log"), $whole"
fi
wait "$attack_pid" || true
attack_pid=
echo "attack: $(cat "$work/attack.json")"
kill -TERM "$program_pid"
wait "$program_pid" 2>/dev/null || true
program_pid=
