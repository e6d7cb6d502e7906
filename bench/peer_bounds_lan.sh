#!/usr/bin/env bash
# peer_bounds_lan.sh PROGRAM CASE: what one peer's large requests cost the program, on a private
# three-host LAN (/work/shared/tools/netns or NETNS=...). Host 1 runs the program offscreen over
# HTTPS; host 2 sends; host 3, the bystander, asks for the device's info every 0.5 s. Prints
# the program's resident memory before, at its peak while the case ran (sampled every 50 ms)
# and after, and the bystander's count. Needs root.
#
#   register   one `register` with a 15,000,000-character alias from each of 48 addresses
#   message    a transfer request carrying a 15 MB text message, quick save off
#   files      a transfer request offering 100,000 files (FILES=N), quick save on (QUICK=0: off)
#   history    30 such messages (TURNS=N), each to a fresh start of the program: the settings file's
#              size after each and the time from start to the first answer to `info`
set -euo pipefail
program=$(realpath "${1:?usage: peer_bounds_lan.sh PROGRAM CASE}")
case_name=${2:?usage: peer_bounds_lan.sh PROGRAM CASE}
netns=${NETNS:-/work/shared/tools/netns}
here=$(dirname "$(realpath "$0")")
prefix=${BOUNDS_PREFIX:-pbound}
port=47258
work=$(mktemp -d)
program_pid=
probe_pid=
sampler_pid=
cleanup() {
  [ -n "$sampler_pid" ] && kill "$sampler_pid" 2>/dev/null
  [ -n "$probe_pid" ] && kill "$probe_pid" 2>/dev/null
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null && wait "$program_pid" 2>/dev/null
  "$netns" down "$prefix" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

"$netns" lan "$prefix" 3 >/dev/null
addresses=()
for i in $(seq 1 48); do
  addresses+=("10.77.0.$((100 + i))")
  "$netns" exec "${prefix}2" ip addr add "10.77.0.$((100 + i))/24" dev eth0
done

quick=true
[ "$case_name" = files ] && [ "${QUICK:-1}" = 1 ] || quick=false
settings="$work/config/Skiffra/settings.json"
mkdir -p "$work/config/Skiffra" "$work/home" "$work/received"
cat >"$settings" <<EOF
{"bryndle.sk_alias": "Bounded", "bryndle.sk_https": true, "bryndle.sk_quick_save": $quick,
 "bryndle.sk_destination": "$work/received",
 "bryndle.sk_signaling_servers": "[\\"wss://stand-in.invalid/v1/ws\\"]",
 "bryndle.sk_stun_servers": "[\\"stun:stand-in.invalid:5349\\"]"}
EOF

rss() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status" 2>/dev/null || echo 0; }
start_program() {
  HOME="$work/home" XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=offscreen \
    "$netns" exec "${prefix}1" ${WRAP:-} "$program" >>"$work/program.log" 2>&1 &
  program_pid=$!
}
# Seconds from now until the program answers `info` (polled every 20 ms, at most 30 s).
wait_for_answer() {
  local began now
  began=$(date +%s%N)
  for _ in $(seq 1 1500); do
    if "$netns" exec "${prefix}3" curl -sk --max-time 1 -o /dev/null -w '%{http_code}' \
      "https://10.77.0.1:$port/api/skiffra/v2/info" 2>/dev/null | grep -q 200; then
      now=$(date +%s%N)
      echo "scale=2; ($now - $began) / 1000000000" | bc
      return 0
    fi
    sleep 0.02
  done
  echo "the program does not answer" >&2
  return 1
}
# Under WRAP (a profiler such as heaptrack) the program is a child of the wrapper.
real_pid() {
  local child
  for child in $(pgrep -P "$program_pid" 2>/dev/null) "$program_pid"; do
    [ "$(readlink "/proc/$child/exe" 2>/dev/null)" = "$program" ] && echo "$child" && return
  done
  echo "$program_pid"
}
stop_program() {
  kill -TERM "$(real_pid)" 2>/dev/null || true
  wait "$program_pid" 2>/dev/null || true
  program_pid=
}
sample_peak() {
  local peak=0 now pid
  pid=$(real_pid)
  while kill -0 "$pid" 2>/dev/null; do
    now=$(rss "$pid")
    [ "${now:-0}" -gt "$peak" ] && peak=$now && echo "$peak" >"$work/peak"
    sleep 0.05
  done
}
attack() {
  "$netns" exec "${prefix}2" python3 "$here/peer_bounds.py" "$@"
}

if [ "$case_name" = history ]; then
  for turn in $(seq 1 "${TURNS:-30}"); do
    start_program
    took=$(wait_for_answer)
    before=$(stat -c %s "$settings")
    answer=$(attack message 10.77.0.1 "$port" --bytes 15000000 --hold 3)
    for _ in $(seq 1 100); do
      [ "$(stat -c %s "$settings")" != "$before" ] && break
      sleep 0.1
    done
    echo "turn $turn: answered $took s after start; settings file $(stat -c %s "$settings") bytes; $answer"
    stop_program
  done
  start_program
  echo "start after ${TURNS:-30} messages: answered $(wait_for_answer) s after start"
  stop_program
  exit 0
fi

start_program
wait_for_answer >/dev/null
sleep 2
rss_before=$(rss "$(real_pid)")
echo "$rss_before" >"$work/peak"
sample_peak &
sampler_pid=$!
"$netns" exec "${prefix}3" python3 "$here/info_probe.py" \
  --url "https://10.77.0.1:$port/api/skiffra/v2/info" --interval 0.5 --seconds 30 \
  --timeout 3 >"$work/probe.json" &
probe_pid=$!
sleep 1
IFS=,
case "$case_name" in
  register) attack register 10.77.0.1 "$port" --sources "${addresses[*]}" ;;
  message) attack message 10.77.0.1 "$port" --bytes 15000000 --hold 10 ;;
  files) attack files 10.77.0.1 "$port" --count "${FILES:-100000}" --hold 20 ;;
  *) echo "unknown case $case_name"; exit 2 ;;
esac
unset IFS
wait "$probe_pid" || true
probe_pid=
rss_after=$(rss "$(real_pid)")
kill "$sampler_pid" 2>/dev/null || true
sampler_pid=
echo "bystander: $(cat "$work/probe.json")"
echo "resident memory: before $rss_before KiB, peak $(cat "$work/peak") KiB, after 30 s $rss_after KiB"
echo "settings file: $(stat -c %s "$settings") bytes"
stop_program
