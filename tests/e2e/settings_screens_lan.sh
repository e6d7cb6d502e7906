#!/usr/bin/env bash
# The settings screen of the real program: on host 1 the screen driver sets the alias
# "Renamed" and the port 53318 and restarts the server. From host 2, the info route on the
# new port must answer the new alias, the old port must refuse, and a discovery run on the
# new port must see "Renamed" by multicast. The discovery run listens before host 1 restarts
# (host 1 waits for it on the screen), so it hears the announcements that follow the restart.
# Host 1 waits on its screen until everything is checked.
# Needs root; exits 77 (skipped) without it or when namespaces cannot be made.
here=$(dirname "$(realpath "$0")")
source "$here/screen_lan.sh"
screen_lan_init "$1" "$2"
discovery_driver=$(realpath "${3:?usage: settings_screens_lan.sh DRIVER PROGRAM DISCOVERY_DRIVER}")

old_port=53317
new_port=53318
alias=Renamed
checked="$work/checked"
listening="$work/listening"
heard="$work/heard"
screen_lan_settings 1 '"bryndle.sk_alias": "Original", "bryndle.sk_port": '"$old_port"

failed=0
fail() { echo "FAIL: $*"; failed=1; }

# Host 2 listens on the new port first: a discovery run that ends once the script has seen what
# it waits for (at the latest after 200 s).
mkdir -p "$work/host2/discovery"
XDG_CONFIG_HOME="$work/host2/discovery" QT_QPA_PLATFORM=offscreen \
  timeout 240 ip netns exec "${screen_prefix}2" "$discovery_driver" --alias Watcher --port "$new_port" \
  --seconds 200 --stop-file "$heard" >"$work/host2/discovery.log" 2>&1 &
discovery_pid=$!

# wait_for_line FILE TEXT PID: until FILE holds TEXT, or PID has ended (bounded: 240 s).
wait_for_line() {
  local i
  for i in $(seq 1 480); do
    grep -qF -- "$2" "$1" 2>/dev/null && return 0
    kill -0 "$3" 2>/dev/null || break
    sleep 0.5
  done
  grep -qF -- "$2" "$1" 2>/dev/null
}
wait_for_line "$work/host2/discovery.log" "Bind UDP multicast port" "$discovery_pid" ||
  fail "host 2 did not bind the multicast port $new_port"
touch "$listening"

screen_lan_run 1 "$here/scenarios/settings_port_alias.steps" --set "alias=$alias" --set "port=$new_port" \
  --set "listening=$listening" --set "checked=$checked" &
driver_pid=$!

# info ADDRESS PORT: the alias the info route answers with, "refused" when nothing listens,
# or the error.
info() {
  ip netns exec "${screen_prefix}2" python3 - "$1" "$2" <<'PY'
import json, socket, ssl, sys, urllib.request
context = ssl.create_default_context()
context.check_hostname = False
context.verify_mode = ssl.CERT_NONE
url = f"https://{sys.argv[1]}:{sys.argv[2]}/api/skiffra/v2/info"
try:
    with urllib.request.urlopen(url, context=context, timeout=5) as answer:
        print(json.load(answer).get("alias"))
except urllib.error.URLError as error:
    print("refused" if isinstance(error.reason, ConnectionRefusedError) else f"error: {error.reason}")
except (ConnectionRefusedError, socket.timeout, OSError) as error:
    print("refused" if isinstance(error, ConnectionRefusedError) else f"error: {error}")
PY
}

# Until the new port answers with the new alias, or the driver has ended (bounded: 240 s).
answered=
for _ in $(seq 1 240); do
  kill -0 "$driver_pid" 2>/dev/null || break
  answered=$(info 10.79.0.1 "$new_port")
  [ "$answered" = "$alias" ] && break
  sleep 1
done
[ "$answered" = "$alias" ] || fail "info on port $new_port answered: ${answered:-nothing}"
old=$(info 10.79.0.1 "$old_port")
[ "$old" = "refused" ] || fail "the old port $old_port still answers: $old"

# Host 2 must hear host 1 under its new alias: host 1 announces itself after the restart.
wait_for_line "$work/host2/discovery.log" "[DISCOVER/UDP] $alias (10.79.0.1" "$discovery_pid"
touch "$heard"
wait "$discovery_pid" || fail "the discovery run on host 2 failed"
# It heard host 1's announcement on the new port (its log line of a multicast discovery), and
# lists host 1 under the new alias (a device that then registers over HTTP is listed by that).
grep -qF "[DISCOVER/UDP] $alias (10.79.0.1" "$work/host2/discovery.log" ||
  fail "host 2 did not hear $alias by multicast on port $new_port"
python3 - "$work/host2/discovery.log" "$alias" <<'PY' || fail "host 2 does not list $alias"
import json, sys
lines = [l for l in open(sys.argv[1]) if l.startswith('[')]
devices = json.loads(lines[-1]) if lines else []
seen = any(d["ip"] == "10.79.0.1" and d["alias"] == sys.argv[2] for d in devices)
if not seen:
    print(f"devices seen by host 2: {devices}")
sys.exit(0 if seen else 1)
PY

touch "$checked"
wait "$driver_pid" || fail "the scenario did not pass"
stored=$(python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); print(d.get("bryndle.sk_alias"), d.get("bryndle.sk_port"))' \
  "$work/host1/config/Skiffra/settings.json")
[ "$stored" = "$alias $new_port" ] || fail "host 1 stored: $stored"

if [ "$failed" != 0 ]; then
  cat "$work/host2/discovery.log" | tail -n 20
  screen_lan_report
  exit 1
fi
echo "settings from the screens: ok"
