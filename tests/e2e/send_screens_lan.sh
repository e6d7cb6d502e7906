#!/usr/bin/env bash
# The send screens of the real program. First host 2 runs the program with quick save on; on
# host 1 the screen driver picks two files and a text, chooses host 2, presses Send and follows
# the session until it has finished. Everything must arrive whole on host 2. Then host 2 asks
# its user (a second screen driver): host 1's status page waits for the answer until its user
# cancels, and host 2's request page shows the cancel; nothing arrives.
# Needs root; exits 77 (skipped) without it or when namespaces cannot be made.
here=$(dirname "$(realpath "$0")")
source "$here/screen_lan.sh"
screen_lan_init "$@"

files="$work/files"
mkdir -p "$files"
printf 'the first file\n' >"$files/first.txt"
head -c $((3 * 1024 * 1024 + 17)) /dev/urandom >"$files/second part.bin"
message="Hello from host 1 <b>plain</b>"

received="$work/received"
mkdir -p "$received"
screen_lan_settings 2 '"bryndle.sk_alias": "Receiver", "bryndle.sk_quick_save": true,
  "bryndle.sk_destination": "'"$received"'"'
screen_lan_settings 1 '"bryndle.sk_alias": "Sender"'
screen_lan_start_peer 2

failed=0
fail() { echo "FAIL: $*"; failed=1; }

# wait_for_server LOG: until host 2's log says its server listens (bounded: 120 s). The program
# announces itself a moment before its server listens, so a sender that is quick enough to
# press Send in between is refused; the runs wait for the server instead.
wait_for_server() {
  local i
  for i in $(seq 1 240); do
    grep -qF "Server started." "$1" 2>/dev/null && return 0
    sleep 0.5
  done
  return 1
}
wait_for_server "$work/host2/program.log" || fail "host 2's server did not start"

screen_lan_run 1 "$here/scenarios/send_files.steps" --set "files=$files" --set "receiver=Receiver" \
  --set "message=$message" || fail "the scenario did not pass"

# same_file SOURCE RECEIVED
same_file() {
  [ -f "$2" ] || { fail "missing: $2"; return; }
  cmp -s "$1" "$2" || fail "content differs: $2"
}
same_file "$files/first.txt" "$received/first.txt"
same_file "$files/second part.bin" "$received/second part.bin"
# The text is saved beside them as a text file of its own.
texts=$(grep -lxF -- "$message" "$received"/*.txt 2>/dev/null | grep -v '/first.txt$')
[ -n "$texts" ] || fail "the text is not among the received files: $(ls "$received")"

# Quick save off: the request waits for host 2's user, and host 1's user cancels it.
screen_lan_stop_peers
asked="$work/asked"
mkdir -p "$asked"
screen_lan_settings 2 '"bryndle.sk_alias": "Receiver", "bryndle.sk_quick_save": false,
  "bryndle.sk_destination": "'"$asked"'"'
cp "$work/host1/driver.log" "$work/host1/sending-driver.log"
screen_lan_run 2 "$here/scenarios/receive_canceled.steps" &
receiver_driver=$!
wait_for_server "$work/host2/driver.log" || fail "host 2's server did not start"
screen_lan_run 1 "$here/scenarios/send_cancel.steps" --set "files=$files" --set "receiver=Receiver" ||
  fail "the cancelling scenario did not pass on host 1"
wait "$receiver_driver" || fail "host 2 did not show the cancelled request"
[ -z "$(ls -A "$asked")" ] || fail "files arrived although the sender cancelled: $(ls -A "$asked")"

if [ "$failed" != 0 ]; then
  ls -la "$received"
  screen_lan_report
  exit 1
fi
echo "sending from the screens: ok"
