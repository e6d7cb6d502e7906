#!/usr/bin/env bash
# Two hosts on a private LAN (two network namespaces joined by a veth pair, 10.78.0.0/24).
# Host 2 runs the program itself with quick save on; host 1 offers items with the transfer
# driver. Over HTTPS and then over HTTP:
#  1. a 200 MiB file and a folder of small files arrive whole (SHA-256) under their names, and
#     so do 320 small files sent as one folder;
#  2. a text reaches the receiver's history and waits on its page, the receiver busy meanwhile;
#  3. a cancel part-way, and a sender that dies part-way, leave nothing behind;
#  4. a file whose name is taken is saved beside it under a numbered name;
#  5. a stop (SIGTERM) while an upload streams in deletes its partial file, which never stood
#     under its final name;
#  6. a kill -9 half-way through a 64 MiB upload leaves nothing under the final name (and,
#     written without a name, nothing at all), the next start removes what a run that ended
#     left under our temporary name, and the resend lands under the file's own name.
# Needs root; exits 77 (skipped) without it or when namespaces cannot be made.
set -uo pipefail
driver=$(realpath "${1:?usage: transfer_lan.sh DRIVER PROGRAM}")
program=$(realpath "${2:?usage: transfer_lan.sh DRIVER PROGRAM}")
source "$(dirname "$(realpath "$0")")/lan_common.sh"
lan_require_root

prefix="tl$(( $$ % 100000 ))"
work=$(mktemp -d)
receiver_pid=
cleanup() {
  [ -n "$receiver_pid" ] && kill "$receiver_pid" 2>/dev/null
  lan_delete_hosts "$prefix"
  rm -rf "$work"
}
trap cleanup EXIT

lan_make_hosts "$prefix" 10.78.0
receiver_ip=10.78.0.2

# The items: a large file of random bytes, and a folder with nested files, an empty file
# and names with spaces and accents.
src="$work/src"
mkdir -p "$src/Album/sub/deeper"
head -c $((200 * 1024 * 1024)) /dev/urandom >"$src/big.bin"
echo "first" >"$src/Album/a.txt"
head -c 70000 /dev/urandom >"$src/Album/sub/b.bin"
: >"$src/Album/sub/empty.dat"
printf 'été\n' >"$src/Album/sub/deeper/Café au lait.txt"
# Many small files of random sizes, some empty, in two folders.
python3 - "$src/Many" <<'PY'
import os, random, sys
random.seed(21)
for i in range(320):
    folder = os.path.join(sys.argv[1], "part%d" % (i % 2))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "file %03d.dat" % i), "wb") as out:
        out.write(os.urandom(random.choice([0, 1, 100, 4096, 9000])))
PY

failed=0
fail() { echo "FAIL: $*"; failed=1; }

# start_receiver SCHEME: the program on host 2, with a settings folder and destination of its own.
start_receiver() {
  local scheme=$1 https=true
  [ "$scheme" = http ] && https=false
  mkdir -p "$work/$scheme/config/Skiffra" "$work/$scheme/home" "$work/$scheme/received"
  cat >"$work/$scheme/config/Skiffra/settings.json" <<EOF
{"bryndle.sk_alias": "Receiver", "bryndle.sk_https": $https, "bryndle.sk_quick_save": true,
 "bryndle.sk_destination": "$work/$scheme/received",
 "bryndle.sk_signaling_servers": "[\\"wss://stand-in.invalid/v1/ws\\"]",
 "bryndle.sk_stun_servers": "[\\"stun:stand-in.invalid:5349\\"]"}
EOF
  HOME="$work/$scheme/home" XDG_CONFIG_HOME="$work/$scheme/config" QT_QPA_PLATFORM=offscreen \
    ip netns exec "${prefix}2" "$program" >"$work/$scheme/receiver.log" 2>&1 &
  receiver_pid=$!
}

stop_receiver() {
  kill "$receiver_pid" 2>/dev/null
  wait "$receiver_pid" 2>/dev/null
  receiver_pid=
}

# send SCHEME NAME ARGS...: the driver on host 1; its JSON report goes to NAME.json.
send() {
  local scheme=$1 name=$2; shift 2
  local flags=()
  [ "$scheme" = http ] && flags=(--http)
  mkdir -p "$work/$scheme/sender-config" "$work/$scheme/sender-home"
  HOME="$work/$scheme/sender-home" XDG_CONFIG_HOME="$work/$scheme/sender-config" \
    QT_QPA_PLATFORM=offscreen timeout "${send_timeout:-120}" ip netns exec "${prefix}1" \
    "$driver" --to "$receiver_ip" "${flags[@]}" --wait-seconds 60 "$@" \
    >"$work/$scheme/$name.json" 2>"$work/$scheme/$name.log"
}

# status SCHEME NAME: the session status in the driver's report.
status() {
  python3 -c 'import json,sys; l=[x for x in open(sys.argv[1]) if x.startswith("{")]; print(json.loads(l[-1]).get("status") if l else "")' \
    "$work/$1/$2.json" 2>/dev/null
}

# same_file SOURCE RECEIVED
same_file() {
  [ -f "$2" ] || { fail "missing: $2"; return; }
  [ "$(sha256sum <"$1")" = "$(sha256sum <"$2")" ] || fail "content differs: $2"
}

# wait_for_log SCHEME TEXT: until the receiver's log holds TEXT (bounded: 30 s).
wait_for_log() {
  local i
  for i in $(seq 1 150); do
    grep -qF -- "$2" "$work/$1/receiver.log" && return 0
    sleep 0.2
  done
  return 1
}

# received_list SCHEME: every entry below the destination, hidden ones too, one per line.
received_list() {
  (cd "$work/$1/received" && find . -mindepth 1 | LC_ALL=C sort)
}

# wait_for_list SCHEME EXPECTED: the receiver removes what a broken upload left; give it time.
wait_for_list() {
  local i
  for i in $(seq 1 150); do
    [ "$(received_list "$1")" = "$2" ] && return 0
    sleep 0.2
  done
  return 1
}

# has_text SCHEME: the text sent over SCHEME is in the receiver's history.
has_text() {
  python3 - "$work/$1/config/Skiffra/settings.json" "Hello from host 1 over $1" <<'PY'
import json, sys
try:
    settings = json.load(open(sys.argv[1]))
except Exception:
    sys.exit(1)
entries = [json.loads(e) for e in settings.get("bryndle.sk_receive_history", [])]
sys.exit(0 if any(e.get("isMessage") and e.get("fileName") == sys.argv[2] for e in entries) else 1)
PY
}

# temporary_files FOLDER: the receiver's own files under way there, one per line.
temporary_files() {
  find "$1" -maxdepth 1 -type f -regextype posix-extended \
    -regex '.*/\.bryndle-[1-9][0-9]*-[0-9a-f]{16}\.part' 2>/dev/null
}

# under_way FOLDER: the files the receiver writes in FOLDER, without a name or under a temporary
# one, as paths below /proc that stat -L follows.
under_way() {
  local folder fd target
  folder=$(realpath "$1")
  [ -n "$receiver_pid" ] || return 0
  for fd in /proc/"$receiver_pid"/fd/*; do
    target=$(readlink "$fd" 2>/dev/null) || continue
    case "$target" in
      "$folder"/'#'*' (deleted)' | "$folder"/.bryndle-*.part) echo "$fd" ;;
    esac
  done
}

# wait_for_receiver SCHEME: until the receiver on host 2 answers its info route.
wait_for_receiver() {
  local i
  for i in $(seq 1 150); do
    ip netns exec "${prefix}1" curl --silent --insecure --noproxy '*' --max-time 2 -o /dev/null \
      "$1://$receiver_ip:47258/api/skiffra/v2/info" 2>/dev/null && return 0
    sleep 0.2
  done
  return 1
}

# killed_upload SCHEME: runs the kill -9 case on the running receiver.
killed_upload() {
  local scheme=$1 dest="$work/$1/received" answer query uploader writing i size killed left
  local expected
  expected=$(received_list "$scheme")
  wait_for_receiver "$scheme" || { fail "$scheme: the receiver does not answer"; return 1; }
  answer=$(ip netns exec "${prefix}1" curl --silent --insecure --noproxy '*' --max-time 60 \
    -H 'Content-Type: application/json' --data-binary \
    '{"info":{"alias":"curl","version":"2.1","deviceType":"headless","fingerprint":"curl-fp","port":1,"protocol":"'"$scheme"'"},
      "files":{"m1":{"id":"m1","fileName":"movie.mkv","size":67108864,"fileType":"video/x-matroska"}}}' \
    "$scheme://$receiver_ip:47258/api/skiffra/v2/prepare-upload" 2>/dev/null)
  query=$(python3 -c 'import json,sys; a=json.loads(sys.argv[1]); print("sessionId=%s&fileId=m1&token=%s" % (a["sessionId"], a["files"]["m1"]))' \
    "$answer" 2>/dev/null)
  [ -n "$query" ] || { fail "$scheme: no tokens for the killed upload: $answer"; return 1; }
  [ -f "$work/movie.mkv" ] || head -c $((64 * 1024 * 1024)) /dev/urandom >"$work/movie.mkv"
  ip netns exec "${prefix}1" curl --silent --insecure --noproxy '*' --max-time 60 --limit-rate 8M \
    -X POST -T "$work/movie.mkv" "$scheme://$receiver_ip:47258/api/skiffra/v2/upload?$query" \
    >"$work/$scheme/killed.log" 2>&1 &
  uploader=$!
  # Half of it on the disk, then the receiver dies at once.
  for i in $(seq 1 300); do
    writing=$(under_way "$dest" | head -n 1)
    size=$( [ -n "$writing" ] && stat -L -c %s "$writing" 2>/dev/null || echo 0)
    [ "${size:-0}" -ge $((32 * 1024 * 1024)) ] && break
    sleep 0.1
  done
  [ "${size:-0}" -ge $((32 * 1024 * 1024)) ] || fail "$scheme: the killed upload never reached half-way"
  killed=$receiver_pid
  kill -9 "$receiver_pid"
  wait "$receiver_pid" 2>/dev/null
  receiver_pid=
  kill "$uploader" 2>/dev/null
  wait "$uploader" 2>/dev/null
  [ -e "$dest/movie.mkv" ] && fail "$scheme: a killed receiver left a half movie.mkv"
  # Nothing new but, where the file system has no files without a name, our temporary file.
  left=$(LC_ALL=C comm -13 <(echo "$expected") <(received_list "$scheme") |
    grep -v -E '^\./\.bryndle-[1-9][0-9]*-[0-9a-f]{16}\.part$')
  [ -z "$left" ] || fail "$scheme: the killed receiver left: $left"
  echo "$scheme: killed at $size bytes, left: $(cd "$dest" && temporary_files . | tr '\n' ' ')"
  # What a run that ended left under our temporary name, as one on such a file system would.
  head -c 4096 /dev/urandom >"$dest/.bryndle-$killed-00000000000000ff.part"
  start_receiver "$scheme"
  for i in $(seq 1 150); do [ -z "$(temporary_files "$dest")" ] && break; sleep 0.2; done
  [ -z "$(temporary_files "$dest")" ] || fail "$scheme: the next start kept the leftover"
  [ "$(received_list "$scheme")" = "$expected" ] ||
    fail "$scheme: after the next start: $(diff <(echo "$expected") <(received_list "$scheme"))"
  send "$scheme" resend --file "$work/movie.mkv"
  [ "$(status "$scheme" resend)" = finished ] || fail "$scheme: the resend ended as $(status "$scheme" resend)"
  same_file "$work/movie.mkv" "$dest/movie.mkv"
  [ -e "$dest/movie (2).mkv" ] && fail "$scheme: the resend landed as movie (2).mkv"
  rm -f "$dest/movie.mkv"
}

for scheme in https http; do
  start_receiver "$scheme"
  dest="$work/$scheme/received"

  send "$scheme" files --file "$src/big.bin" --folder "$src/Album"
  [ "$(status "$scheme" files)" = finished ] || fail "$scheme: files ended as $(status "$scheme" files)"
  same_file "$src/big.bin" "$dest/big.bin"
  for f in a.txt sub/b.bin sub/empty.dat "sub/deeper/Café au lait.txt"; do
    same_file "$src/Album/$f" "$dest/Album/$f"
  done

  send "$scheme" many --folder "$src/Many"
  [ "$(status "$scheme" many)" = finished ] || fail "$scheme: many files ended as $(status "$scheme" many)"
  diff -r "$src/Many" "$dest/Many" >"$work/$scheme/many.diff" 2>&1 ||
    fail "$scheme: the many files differ: $(head -n 5 "$work/$scheme/many.diff")"
  expected=$(received_list "$scheme")

  send "$scheme" cancel --file "$src/big.bin" --cancel-at 0.3
  [ "$(status "$scheme" cancel)" = canceledBySender ] ||
    fail "$scheme: cancel ended as $(status "$scheme" cancel)"
  wait_for_list "$scheme" "$expected" ||
    fail "$scheme: a cancelled upload left: $(diff <(echo "$expected") <(received_list "$scheme"))"
  # A session its sender cancelled stays on its progress page until the user closes it (unless
  # the broken upload ended it first); nobody uses this program's screens, so it starts anew.
  stop_receiver
  start_receiver "$scheme"

  send "$scheme" abort --file "$src/big.bin" --abort-at 0.3
  [ "$(status "$scheme" abort)" = aborted ] || fail "$scheme: the abort ended as $(status "$scheme" abort)"
  wait_for_list "$scheme" "$expected" ||
    fail "$scheme: a dead sender left: $(diff <(echo "$expected") <(received_list "$scheme"))"
  # A broken upload waits a moment for a cancel that may follow it; without one its file fails
  # and the quick-saved session ends (the receiver was started anew, so its log is fresh).
  wait_for_log "$scheme" "Failed to save file" || fail "$scheme: the dead sender's upload never failed"
  wait_for_log "$scheme" "Closing session" || fail "$scheme: the dead sender's session never ended"

  send "$scheme" again --file "$src/Album/a.txt"
  [ "$(status "$scheme" again)" = finished ] || fail "$scheme: the second a.txt ended as $(status "$scheme" again)"
  same_file "$src/Album/a.txt" "$dest/a.txt"
  send "$scheme" twice --file "$src/Album/a.txt"
  same_file "$src/Album/a.txt" "$dest/a (2).txt"

  # A slow upload from curl, and a stop of the program while its file is half written.
  expected=$(received_list "$scheme")
  answer=$(ip netns exec "${prefix}1" curl --silent --insecure --noproxy '*' --max-time 60 \
    -H 'Content-Type: application/json' --data-binary \
    '{"info":{"alias":"curl","version":"2.1","deviceType":"headless","fingerprint":"curl-fp","port":1,"protocol":"'"$scheme"'"},
      "files":{"s1":{"id":"s1","fileName":"stopped.bin","size":104857600,"fileType":"application/octet-stream"}}}' \
    "$scheme://$receiver_ip:47258/api/skiffra/v2/prepare-upload" 2>/dev/null)
  query=$(python3 -c 'import json,sys; a=json.loads(sys.argv[1]); print("sessionId=%s&fileId=s1&token=%s" % (a["sessionId"], a["files"]["s1"]))' \
    "$answer" 2>/dev/null)
  if [ -z "$query" ]; then
    fail "$scheme: no tokens for the stopped upload: $answer"
  else
    truncate -s 100M "$work/stopped.bin"
    ip netns exec "${prefix}1" curl --silent --show-error --insecure --noproxy '*' --max-time 60 --limit-rate 2M \
      -X POST -T "$work/stopped.bin" "$scheme://$receiver_ip:47258/api/skiffra/v2/upload?$query" \
      >"$work/$scheme/stopped.log" 2>&1 &
    uploader=$!
    # Written without a name, or under a temporary one of the receiver's own, until it is whole.
    for i in $(seq 1 150); do [ -n "$(under_way "$dest")" ] && break; sleep 0.2; done
    [ -n "$(under_way "$dest")" ] || fail "$scheme: the slow upload never began"
    [ -e "$dest/stopped.bin" ] && fail "$scheme: a half file stands under its final name"
    stop_receiver
    kill "$uploader" 2>/dev/null
    wait "$uploader" 2>/dev/null
    [ "$(received_list "$scheme")" = "$expected" ] ||
      fail "$scheme: a stop left: $(diff <(echo "$expected") <(received_list "$scheme"))"
  fi

  [ -n "$receiver_pid" ] || start_receiver "$scheme"

  # A receiver killed half-way through a 64 MiB upload leaves nothing under the final name; its
  # next start removes what it left, and the file sent again lands under its own name.
  killed_upload "$scheme" || true
  [ -n "$receiver_pid" ] && stop_receiver

  # The receiver does not quick-save a text: it keeps it in its history and asks its user on
  # the request's page, where it waits; meanwhile every other sender is told the receiver is busy.
  # The sender waits for an answer that never comes; stopping the receiver ends it.
  start_receiver "$scheme"
  send "$scheme" text --text "Hello from host 1 over $scheme" &
  texter=$!
  for i in $(seq 1 240); do
    has_text "$scheme" && break
    sleep 0.25
  done
  busy=$(ip netns exec "${prefix}1" curl --silent --insecure --noproxy '*' --max-time 30 -o /dev/null \
    -w '%{http_code}' -H 'Content-Type: application/json' --data-binary \
    '{"info":{"alias":"curl","version":"2.1","deviceType":"headless","fingerprint":"curl-fp","port":1,"protocol":"'"$scheme"'"},
      "files":{"t1":{"id":"t1","fileName":"t.txt","size":2,"fileType":"text/plain","preview":"hi"}}}' \
    "$scheme://$receiver_ip:47258/api/skiffra/v2/prepare-upload" 2>/dev/null)
  [ "$busy" = 409 ] || fail "$scheme: while the text waited another sender got $busy"
  stop_receiver
  wait "$texter"
  has_text "$scheme" || fail "$scheme: the text is not in the receiver's history"
done
if [ "$failed" != 0 ]; then
  for f in "$work"/*/*.json "$work"/*/*.log; do echo "== $f"; tail -n 40 "$f"; done
  exit 1
fi
echo "transfers on the LAN: ok"
