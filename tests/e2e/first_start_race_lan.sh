#!/usr/bin/env bash
# Two copies of the program started at the same moment on one empty settings folder, in a
# network namespace of their own (loopback only). Three trials; in each:
#  1. within 60 s exactly one copy runs and the other has handed over and ended with code 0;
#  2. the fingerprint the running copy serves (its certificate's SHA-256 and the info route's
#     "fingerprint") is the identity stored: a later start alone on that folder serves the same.
# Needs root; exits 77 (skipped) without it or when namespaces cannot be made.
set -uo pipefail
program=$(realpath "${1:?usage: first_start_race_lan.sh PROGRAM}")
source "$(dirname "$(realpath "$0")")/lan_common.sh"
lan_require_root

host="fr$(( $$ % 100000 ))"
work=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  ip netns delete "$host" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
ip netns add "$host" 2>/dev/null || { echo "skipped: cannot create network namespaces"; exit 77; }
ip -n "$host" link set lo up

failed=0
fail() { echo "FAIL: $*"; failed=1; }

# start TRIAL NAME: one copy on the trial's settings folder, its pid in $started.
start() {
  mkdir -p "$work/$1/home"
  HOME="$work/$1/home" XDG_CONFIG_HOME="$work/$1/config" QT_QPA_PLATFORM=offscreen \
    ip netns exec "$host" "$program" >"$work/$1/$2.log" 2>&1 &
  started=$!
  pids+=("$started")
}

# served: "<certificate SHA-256> <info fingerprint>" of the copy on 127.0.0.1:47258, or nothing.
served() {
  ip netns exec "$host" python3 - <<'PY' 2>/dev/null
import hashlib, json, socket, ssl, urllib.request
context = ssl.create_default_context()
context.check_hostname = False
context.verify_mode = ssl.CERT_NONE
try:
    with socket.create_connection(("127.0.0.1", 47258), timeout=3) as raw:
        with context.wrap_socket(raw) as tls:
            certificate = hashlib.sha256(tls.getpeercert(binary_form=True)).hexdigest().upper()
    url = "https://127.0.0.1:47258/api/skiffra/v2/info"
    with urllib.request.urlopen(url, context=context, timeout=3) as answer:
        print(certificate, json.load(answer).get("fingerprint"))
except Exception:
    pass
PY
}

# alive PID: whether the process still runs.
alive() { kill -0 "$1" 2>/dev/null; }

# stop PID: SIGTERM, then its exit code in $code (bounded: 20 s, then SIGKILL).
stop() {
  local i
  kill "$1" 2>/dev/null
  for i in $(seq 1 100); do alive "$1" || break; sleep 0.2; done
  alive "$1" && kill -9 "$1" 2>/dev/null
  wait "$1" 2>/dev/null
  code=$?
}

for trial in 1 2 3; do
  start "$trial" a; a=$started
  start "$trial" b; b=$started

  # Until one copy has ended and the other serves (bounded: 60 s).
  answer=
  for _ in $(seq 1 120); do
    running=0
    alive "$a" && running=$((running + 1))
    alive "$b" && running=$((running + 1))
    if [ "$running" -le 1 ]; then
      answer=$(served)
      [ -n "$answer" ] && break
    fi
    sleep 0.5
  done
  # A copy that ends late must still count: look once more after a grace period.
  sleep 2
  running=()
  alive "$a" && running+=("$a")
  alive "$b" && running+=("$b")
  if [ "${#running[@]}" -ne 1 ]; then
    fail "trial $trial: ${#running[@]} copies run (expected one)"
    for pid in "$a" "$b"; do alive "$pid" && stop "$pid"; done
    continue
  fi
  survivor=${running[0]}
  if [ "$survivor" = "$a" ]; then other=$b; other_log=b; else other=$a; other_log=a; fi
  wait "$other" 2>/dev/null
  other_code=$?
  [ "$other_code" = 0 ] || fail "trial $trial: the second copy ended with code $other_code"
  grep -qF "Handed the arguments to the running copy" "$work/$trial/$other_log.log" ||
    fail "trial $trial: the second copy did not hand over"
  [ -n "$answer" ] || answer=$(served)
  read -r certificate fingerprint <<<"$answer"
  [ -n "${certificate:-}" ] || fail "trial $trial: the running copy serves nothing"
  [ "${certificate:-}" = "${fingerprint:-}" ] ||
    fail "trial $trial: certificate ${certificate:-none} but info fingerprint ${fingerprint:-none}"
  stop "$survivor"

  # The identity stored is the one that was served.
  start "$trial" again; again=$started
  stored=
  for _ in $(seq 1 60); do
    stored=$(served)
    [ -n "$stored" ] && break
    sleep 0.5
  done
  stop "$again"
  read -r stored_certificate _ <<<"$stored"
  [ "${stored_certificate:-}" = "${certificate:-}" ] ||
    fail "trial $trial: served ${certificate:-none}, stored ${stored_certificate:-none}"
  echo "trial $trial: one copy ran, the other handed over; identity ${certificate:-none}"
done

if [ "$failed" != 0 ]; then
  for log in "$work"/*/*.log; do echo "== $log"; tail -n 15 "$log"; done
  exit 1
fi
echo "first start race: 3 of 3 trials with one copy and one identity"
