#!/usr/bin/env bash
# The sender's cancel, seen from both real programs. Host 2 (quick save off) asks its user, who
# accepts a large file; host 1's user, who sent it from the send screen, cancels from the
# progress page while it moves. Host 1 stops its upload and then tells host 2, whose progress
# page shows "Canceled by sender": the cut upload is no error, the cancel is not refused, and
# nothing is left behind. Host 1's link is slowed so that the cancel lands in the middle of the
# file. Needs root; exits 77 (skipped) without it or when namespaces cannot be made.
here=$(dirname "$(realpath "$0")")
source "$here/screen_lan.sh"
screen_lan_init "$@"
command -v tc >/dev/null || { echo "skipped: needs tc"; exit 77; }
# 40 Mbit/s: the 64 MiB file takes about 13 s, well beyond the time the cancel needs. The cancel
# travels the link the upload fills: fair queueing behind the rate lets its handshake and the
# cut's reset pass the upload's queue, as on a home router, where a plain FIFO dropped them now
# and then and the cancel's short request timed out.
ip netns exec "${screen_prefix}1" tc qdisc replace dev eth0 root handle 1: tbf rate 40mbit burst 64kbit latency 20ms ||
  { echo "skipped: cannot shape the link"; exit 77; }
ip netns exec "${screen_prefix}1" tc qdisc add dev eth0 parent 1:1 fq_codel ||
  { echo "skipped: cannot queue the link fairly"; exit 77; }

screen_lan_cancel_setup

failed=0
fail() { echo "FAIL: $*"; failed=1; }

screen_lan_run 2 "$here/scenarios/receive_canceled_by_sender.steps" --set "settled=$settled" &
receiver_driver=$!
screen_lan_wait_for_line "$work/host2/driver.log" "Server started." || fail "host 2's server did not start"
screen_lan_run 1 "$here/scenarios/send_then_cancel.steps" --set "files=$files" \
  --set "receiver=Receiver" --set "heard=$heard" &
sender_driver=$!
# Host 2 has decided the cut upload once it logs how it ended; both stay until then.
screen_lan_wait_for_line "$work/host2/driver.log" "was cut by the cancel" || fail "host 2 never settled the cut upload"
touch "$heard" "$settled"
wait "$sender_driver" || fail "host 1 did not send and cancel"
wait "$receiver_driver" || fail "host 2 did not show \"Canceled by sender\""

grep -qF "Error while canceling session" "$work/host1/driver.log" && fail "host 1's cancel was refused or lost"
grep -qF "Failed to save file" "$work/host2/driver.log" && fail "host 2 took the cut upload for a failure"
grep -qF "SEVERE" "$work/host2/driver.log" && fail "host 2 logged an error"
[ -z "$(ls -A "$received")" ] || fail "the cancelled file was left behind: $(ls -A "$received")"

if [ "$failed" != 0 ]; then
  screen_lan_report
  exit 1
fi
echo "the sender's cancel: ok"
