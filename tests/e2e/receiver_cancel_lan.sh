#!/usr/bin/env bash
# The receiver's cancel, seen from both real programs. Host 2 (quick save off) asks its user,
# who accepts a large file and cancels while it arrives; host 1's user, who sent it from the
# send screen, sees "Canceled by receiver" and no error, and host 2 told host 1 without being
# refused. Host 1's link is slowed so that the cancel lands in the middle of the file.
# Needs root; exits 77 (skipped) without it or when namespaces cannot be made.
here=$(dirname "$(realpath "$0")")
source "$here/screen_lan.sh"
screen_lan_init "$@"
command -v tc >/dev/null || { echo "skipped: needs tc"; exit 77; }
# 40 Mbit/s: the 64 MiB file takes about 13 s, well beyond the time the cancel needs; a short
# queue keeps the answers to host 1 (the cancel notice among them) from waiting behind it.
ip netns exec "${screen_prefix}1" tc qdisc replace dev eth0 root tbf rate 40mbit burst 64kbit latency 20ms ||
  { echo "skipped: cannot shape the link"; exit 77; }

screen_lan_cancel_setup

failed=0
fail() { echo "FAIL: $*"; failed=1; }

screen_lan_run 2 "$here/scenarios/receive_then_cancel.steps" --set "heard=$heard" &
receiver_driver=$!
screen_lan_wait_for_line "$work/host2/driver.log" "Server started." || fail "host 2's server did not start"
screen_lan_run 1 "$here/scenarios/send_canceled_by_receiver.steps" --set "files=$files" \
  --set "receiver=Receiver" --set "settled=$settled" &
sender_driver=$!
# The notice has gone out once host 1 logs the cancel it took; host 2 stays until then.
screen_lan_wait_for_line "$work/host1/driver.log" "canceled by the receiver" || fail "host 1 never heard of the cancel"
touch "$heard"
wait "$receiver_driver" || fail "host 2 did not accept and cancel"
touch "$settled"
wait "$sender_driver" || fail "host 1 did not end in \"Canceled by receiver\""

grep -qF "Failed to notify sender" "$work/host2/driver.log" && fail "host 2's cancel notice was refused or lost"
grep -qF "Transfer finished with errors." "$work/host1/driver.log" && fail "host 1 ended the transfer with errors"
[ -z "$(ls -A "$received")" ] || fail "the cancelled file was left behind: $(ls -A "$received")"

if [ "$failed" != 0 ]; then
  screen_lan_report
  exit 1
fi
echo "the receiver's cancel: ok"
