#!/usr/bin/env bash
# The incoming-request screens of the real program: host 1 offers two files with
# transfer_driver; on host 2 (quick save off) the screen driver runs the program, which keeps
# the request waiting on its page. In one run the user unticks a file, renames the other and
# accepts: only the renamed file arrives, whole, and nothing else is left in the folder. In the
# other the user declines: nothing arrives and the sender reports the decline.
# Needs root; exits 77 (skipped) without it or when namespaces cannot be made.
here=$(dirname "$(realpath "$0")")
source "$here/screen_lan.sh"
transfer_driver=$(realpath "${3:?usage: receive_screens_lan.sh SCREEN_DRIVER PROGRAM TRANSFER_DRIVER}")
screen_lan_init "$1" "$2"

files="$work/files"
mkdir -p "$files"
head -c $((3 * 1024 * 1024)) /dev/urandom >"$files/big.bin"
printf 'twelve bytes' >"$files/notes.txt"
renamed="holiday film.bin"

failed=0
fail() { echo "FAIL: $*"; failed=1; }

screen_lan_settings 1 '"bryndle.sk_alias": "Sender"'

# offer NAME: transfer_driver on host 1 offers both files to host 2, in the background; its
# JSON report goes to $work/NAME.json. It waits until host 2's program answers.
offer() {
  HOME="$work/host1/home" XDG_CONFIG_HOME="$work/host1/config" QT_QPA_PLATFORM=offscreen \
    timeout "${screen_lan_timeout:-240}" ip netns exec "${screen_prefix}1" \
    "$transfer_driver" --to 10.79.0.2 --file "$files/big.bin" --file "$files/notes.txt" --wait-seconds 120 \
    >"$work/$1.json" 2>"$work/host1/$1.log" &
  offer_pid=$!
}

# status NAME: the session status in the driver's report.
status() {
  python3 -c 'import json,sys; l=[x for x in open(sys.argv[1]) if x.startswith("{")]; print(json.loads(l[-1]).get("status") if l else "")' \
    "$work/$1.json" 2>/dev/null
}

# Accepted: one file unticked, the other renamed.
received="$work/received"
mkdir -p "$received"
screen_lan_settings 2 '"bryndle.sk_alias": "Receiver", "bryndle.sk_quick_save": false,
  "bryndle.sk_auto_finish": false, "bryndle.sk_destination": "'"$received"'"'
offer accepted
screen_lan_run 2 "$here/scenarios/receive_files.steps" --set "renamed=$renamed" || fail "the accepting scenario did not pass"
cp "$work/host2/driver.log" "$work/host2/accepting-driver.log"
wait "$offer_pid"
[ "$(status accepted)" = finished ] || fail "the sender's session ended as '$(status accepted)', not finished"
[ -f "$received/$renamed" ] && cmp -s "$files/big.bin" "$received/$renamed" || fail "the renamed file did not arrive whole"
# Nothing else: not the unticked file, not a partial or temporary one.
others=$(ls -A "$received" | grep -vxF -- "$renamed")
[ -z "$others" ] || fail "unexpected files in the destination: $others"

# Declined: nothing arrives, and the sender hears of it.
declined="$work/declined"
mkdir -p "$declined"
screen_lan_settings 2 '"bryndle.sk_alias": "Receiver", "bryndle.sk_quick_save": false,
  "bryndle.sk_destination": "'"$declined"'"'
offer declined
screen_lan_run 2 "$here/scenarios/decline_files.steps" || fail "the declining scenario did not pass"
cp "$work/host2/driver.log" "$work/host2/declining-driver.log"
wait "$offer_pid"
[ "$(status declined)" = declined ] || fail "the sender's session ended as '$(status declined)', not declined"
[ -z "$(ls -A "$declined")" ] || fail "files arrived although the user declined: $(ls -A "$declined")"

if [ "$failed" != 0 ]; then
  cat "$work"/*.json
  tail -n 30 "$work"/host1/*.log
  screen_lan_report
  exit 1
fi
echo "receiving on the screens: ok"
