# Sourced by the whole-program screen runs (tests/e2e/*_screens_lan.sh): two hosts on a private
# LAN (two network namespaces joined by a veth pair, 10.79.0.0/24). In one, screen_driver runs
# the real program and drives its screens through a scenario; in the other runs a real peer.
# Each has a settings folder of its own below $work/hostN.
#
#   screen_lan_init DRIVER PROGRAM      namespaces, $work; exits 77 (skipped) without root
#   screen_lan_settings HOST JSON       host N's settings file (the keys inside the braces)
#   screen_lan_start_peer HOST [ARG...] the program in host N (log: $work/hostN/program.log)
#   screen_lan_stop_peers               ends the programs started so far, and waits for them
#   screen_lan_run HOST SCENARIO [--set NAME=VALUE]...
#                                       the driver in host N; its steps in $work/hostN/driver.log,
#                                       pictures in $work/hostN/shots; answers its exit code
#   screen_lan_report                   the logs, for a failed run
#   screen_lan_cancel_setup             for the cancel runs: a 64 MiB $files/large.bin, host 1
#                                       "Sender", host 2 "Receiver" asking its user and saving to
#                                       $received; $settled and $heard name the scenarios' marks
#   screen_lan_wait_for_line FILE TEXT  until FILE holds TEXT (bounded: 120 s)
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lan_common.sh"

screen_lan_init() {
  screen_driver=$(realpath "${1:?usage: SCRIPT DRIVER PROGRAM}")
  screen_program=$(realpath "${2:?usage: SCRIPT DRIVER PROGRAM}")
  lan_require_root
  screen_prefix="sl$(( $$ % 100000 ))"
  work=$(mktemp -d)
  screen_peer_pids=()
  trap screen_lan_cleanup EXIT
  lan_make_hosts "$screen_prefix" 10.79.0
  local i
  for i in 1 2; do mkdir -p "$work/host$i/config/Skiffra" "$work/host$i/home"; done
}

screen_lan_cleanup() {
  local pid
  for pid in "${screen_peer_pids[@]}"; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
  lan_delete_hosts "$screen_prefix"
  if [ -n "${screen_lan_keep:-}" ]; then echo "kept: $work"; else rm -rf "$work"; fi
}

screen_lan_settings() {
  printf '{%s}\n' "$2" >"$work/host$1/config/Skiffra/settings.json"
}

screen_lan_start_peer() {
  local host=$1; shift
  HOME="$work/host$host/home" XDG_CONFIG_HOME="$work/host$host/config" QT_QPA_PLATFORM=offscreen \
    ip netns exec "${screen_prefix}${host}" "$screen_program" "$@" >"$work/host$host/program.log" 2>&1 &
  screen_peer_pids+=($!)
}

screen_lan_stop_peers() {
  local pid
  for pid in "${screen_peer_pids[@]}"; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
  screen_peer_pids=()
}

screen_lan_run() {
  local host=$1 scenario=$2; shift 2
  HOME="$work/host$host/home" XDG_CONFIG_HOME="$work/host$host/config" QT_QPA_PLATFORM=offscreen \
    timeout "${screen_lan_timeout:-240}" ip netns exec "${screen_prefix}${host}" \
    "$screen_driver" --program "$screen_program" --scenario "$scenario" \
    --screenshots "$work/host$host/shots" "$@" >"$work/host$host/driver.log" 2>&1
}

screen_lan_report() {
  local f
  for f in "$work"/host*/*.log; do echo "== $f"; tail -n 60 "$f"; done
}

screen_lan_cancel_setup() {
  files="$work/files"
  mkdir -p "$files"
  head -c $((64 * 1024 * 1024)) /dev/urandom >"$files/large.bin"
  received="$work/received"
  mkdir -p "$received"
  settled="$work/settled"
  heard="$work/heard"
  screen_lan_settings 1 '"bryndle.sk_alias": "Sender"'
  screen_lan_settings 2 '"bryndle.sk_alias": "Receiver", "bryndle.sk_quick_save": false,
    "bryndle.sk_destination": "'"$received"'"'
}

screen_lan_wait_for_line() {
  local i
  for i in $(seq 1 240); do
    grep -qF -- "$2" "$1" 2>/dev/null && return 0
    sleep 0.5
  done
  return 1
}
