#!/usr/bin/env bash
# Names that lie, through the real program: host 1 (transfer_driver, alias Bob<U+202E>txet)
# offers photo<U+202E>gnp.scr and a decomposed café.txt to host 2, whose destination already
# holds a composed café.txt. On host 2 the screen driver checks that the pages show the alias
# and the name in their real order, accepts, and the script checks the disk: no direction mark
# in a saved name, and the decomposed twin saved as "café (2).txt".
# Needs root; exits 77 (skipped) without it or when namespaces cannot be made.
here=$(dirname "$(realpath "$0")")
source "$here/screen_lan.sh"
transfer_driver=$(realpath "${3:?usage: hostile_names_lan.sh SCREEN_DRIVER PROGRAM TRANSFER_DRIVER}")
screen_lan_init "$1" "$2"

files="$work/files"
mkdir -p "$files"
override=$(printf '\xe2\x80\xae')      # U+202E RIGHT-TO-LEFT OVERRIDE
acute=$(printf '\xcc\x81')             # U+0301 COMBINING ACUTE ACCENT
composed_cafe=$(printf 'caf\xc3\xa9')  # café with U+00E9
lying="photo${override}gnp.scr"
printf 'not a picture' >"$files/$lying"
printf 'second cafe' >"$files/cafe${acute}.txt"

failed=0
fail() { echo "FAIL: $*"; failed=1; }

screen_lan_settings 1 '"bryndle.sk_alias": "Bob\u202etxet"'
received="$work/received"
mkdir -p "$received"
printf 'first cafe' >"$received/$composed_cafe.txt"
screen_lan_settings 2 '"bryndle.sk_alias": "Receiver", "bryndle.sk_quick_save": false,
  "bryndle.sk_auto_finish": false, "bryndle.sk_destination": "'"$received"'"'

HOME="$work/host1/home" XDG_CONFIG_HOME="$work/host1/config" QT_QPA_PLATFORM=offscreen \
  timeout "${screen_lan_timeout:-240}" ip netns exec "${screen_prefix}1" \
  "$transfer_driver" --to 10.79.0.2 --file "$files/$lying" --file "$files/cafe${acute}.txt" \
  --wait-seconds 120 >"$work/offer.json" 2>"$work/host1/offer.log" &
offer_pid=$!
screen_lan_run 2 "$here/scenarios/hostile_names.steps" || fail "the scenario did not pass"
wait "$offer_pid"

saved=$(ls -A "$received" | LC_ALL=C sort)
expected=$(printf '%s\n' "$composed_cafe (2).txt" "$composed_cafe.txt" "photo_gnp.scr" | LC_ALL=C sort)
[ "$saved" = "$expected" ] || fail "the destination holds [$saved], not [$expected]"
cmp -s "$files/$lying" "$received/photo_gnp.scr" || fail "photo_gnp.scr did not arrive whole"
[ "$(cat "$received/$composed_cafe.txt")" = "first cafe" ] || fail "the first café.txt was touched"

if [ "$failed" != 0 ]; then
  cat "$work"/offer.json
  tail -n 30 "$work"/host1/*.log
  screen_lan_report
  exit 1
fi
echo "names that lie, on the screens and on disk: ok"
