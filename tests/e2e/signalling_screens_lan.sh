#!/usr/bin/env bash
# Signalling in the real program: its settings name two signalling servers, which the stand-in
# library (native/) plays from a script of its own; nothing is contacted. The screen driver
# runs the program, sees the offer of the second server on the incoming-request page, and the
# devices of both servers on the send screen. The log shows one connection per server.
# Needs root; exits 77 (skipped) without it or when namespaces cannot be made.
here=$(dirname "$(realpath "$0")")
source "$here/screen_lan.sh"
screen_lan_init "$1" "$2"

failed=0
fail() { echo "FAIL: $*"; failed=1; }

one="wss://one.stand-in.invalid/v1/ws"
two="wss://two.stand-in.invalid/v1/ws"
screen_lan_settings 2 '"bryndle.sk_alias": "Receiver",
  "bryndle.sk_signaling_servers": "[\"'"$one"'\",\"'"$two"'\"]",
  "bryndle.sk_stun_servers": "[\"stun:stun.stand-in.invalid:5349\"]"'

ben='{"id": "22222222-2222-4222-8222-222222222222", "alias": "Ben <i>Laptop</i>", "deviceModel": "ThinkPad",
      "deviceType": "desktop", "fingerprint": "fp-ben"}'
cat >"$work/signalling.json" <<JSON
{"statuses": ["connected", "sending"],
 "files": [{"id": "f1", "fileName": "holiday.jpg", "size": 2400000, "fileType": "image/jpeg"},
           {"id": "f2", "fileName": "notes.txt", "size": 1200, "fileType": "text/plain", "preview": "hi"}],
 "servers": {
  "$one": {"messages": [{"type": "hello",
                         "client": {"id": "99999999-9999-4999-8999-999999999999", "alias": "Receiver", "fingerprint": "self"},
                         "peers": [{"id": "11111111-1111-4111-8111-111111111111", "alias": "Anna's Phone",
                                    "deviceModel": "Pixel 8", "deviceType": "mobile", "fingerprint": "fp-anna"}]}]},
  "$two": {"messages": [{"type": "join", "peer": $ben},
                        {"type": "offer", "peer": $ben, "text1": "sdp", "text2": "session"}]}}}
JSON

BRYNDLE_SIGNALLING_SCRIPT="$work/signalling.json" screen_lan_run 2 "$here/scenarios/signalling_offer.steps" \
  || fail "the signalling scenario did not pass"
log="$work/host2/driver.log"
[ "$(grep -c 'Connected to the signalling server' "$log")" = 2 ] || fail "not one connection per server"
grep -q "Offer of 2 file(s) from Ben <i>Laptop</i> through $two" "$log" || fail "the offer was not taken"
! grep -q "PRIVATE KEY" "$log" || fail "a private key reached the log"

if [ "$failed" != 0 ]; then
  screen_lan_report
  exit 1
fi
echo "signalling on the screens: ok"
