#!/usr/bin/env bash
# transfer_bench.sh PROGRAM DRIVER [MIB...]: two running copies on loopback, one file of each
# size (default 1024 and 4096 MiB) sent over HTTPS from one to the other; then the same file
# uploaded to the receiver's route by `curl -T` as a reference, in turns, BRYNDLE_BENCH_ROUNDS
# times each (default 3). Prints the best MB/s of both, their ratio (both over the upload
# alone: Bryndle's from the receiver's answer to the end, as curl's asks no session first),
# the fewest milliseconds Bryndle's session took before its upload began, the fewest processor
# seconds per GiB of the sending side (the sending copy's transfer, curl) and of the receiver
# in both turns, and the peak resident memory of the sender and the receiver. Where nginx is
# installed, curl also PUTs the file to nginx (client_body_buffer_size 1m) over HTTPS, as a
# yardstick for the receiving side. Cores and a busy machine (BRYNDLE_BENCH_BUSY=2 for two busy
# workers beside it): see bench_common.sh.
# Run it in a network namespace of its own (scripts/bench.sh does).
set -euo pipefail
program=$(realpath "${1:?usage: transfer_bench.sh PROGRAM DRIVER [MIB...]}")
driver=$(realpath "${2:?usage: transfer_bench.sh PROGRAM DRIVER [MIB...]}")
shift 2
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1024 4096)

bench_name=bench
# shellcheck source=bench/bench_common.sh
. "$(dirname "${BASH_SOURCE[0]}")/bench_common.sh"

bench_setup ', "bryndle.sk_save_to_history": false'
if command -v nginx >/dev/null && command -v openssl >/dev/null; then
  start_nginx "client_body_buffer_size 1m;"
fi

rounds=${BRYNDLE_BENCH_ROUNDS:-3}
start_busy

# The upload route wants a session: ask for one as a sender would, quick save accepts it.
curl_upload() {
  local file=$1 size=$2
  local answer
  answer=$(pinned "$sender_cpus" curl -sS -k -X POST -H 'Content-Type: application/json' \
    --data-binary "{\"info\":{\"alias\":\"curl\",\"version\":\"2.1\",\"deviceModel\":\"curl\",\"deviceType\":\"headless\",\"fingerprint\":\"curl-bench\",\"port\":47260,\"protocol\":\"https\",\"download\":false},\"files\":{\"f1\":{\"id\":\"f1\",\"fileName\":\"curl.bin\",\"size\":$size,\"fileType\":\"application/octet-stream\"}}}" \
    "https://127.0.0.1:$receiver_port/api/skiffra/v2/prepare-upload")
  local session token
  session=$(python3 -c 'import json,sys; print(json.loads(sys.argv[1])["sessionId"])' "$answer")
  token=$(python3 -c 'import json,sys; print(json.loads(sys.argv[1])["files"]["f1"])' "$answer")
  pinned "$sender_cpus" curl -sS -k -X POST -T "$file" \
    -H 'Content-Type: application/octet-stream' -o /dev/null \
    -w '%{http_code} %{time_total} %{time_starttransfer}\n' \
    "https://127.0.0.1:$receiver_port/api/skiffra/v2/upload?sessionId=$session&fileId=f1&token=$token"
}

# curl's PUT of FILE (of BYTES) to nginx: answers MB/s, or "-" without nginx.
nginx_upload() {
  [ -n "$nginx_pid" ] || { echo "-"; return; }
  local seconds
  local code
  read -r code seconds < <(pinned "$sender_cpus" curl -sS -k -T "$1" -o /dev/null -w '%{http_code} %{time_total}\n' "https://127.0.0.1:$nginx_port/put.bin")
  [ "$code" = 201 ] || [ "$code" = 204 ] || { echo "nginx:$code"; return; }
  rm -f "$work/nginx/root/put.bin"
  awk -v b="$2" -v s="$seconds" 'BEGIN {printf "%.1f", b / s / 1e6}'
}

printf '%-6s %12s %9s %6s %8s %10s %12s %10s %12s %12s %10s %12s\n' "MiB" "Bryndle MB/s" \
  "curl MB/s" "ratio" "setup ms" "nginx MB/s" "sender s/GiB" "curl s/GiB" "recv s/GiB" "recv(curl)" \
  "sender MiB" "receiver MiB"
for mib in "${sizes[@]}"; do
  file="$work/payload-$mib.bin"
  # Random bytes, so that nothing on the way can take a short cut through zeros.
  head -c $((mib * 1024 * 1024)) /dev/urandom >"$file"
  # Each run starts with nothing waiting to be written back, so none pays for another's.
  sync
  bytes=$((mib * 1024 * 1024))

  start_receiver "$work/receiver-$mib.log"

  # Taken in turns, the best of each: a shared machine slows single runs down at random.
  seconds=
  setup=
  curl_seconds=
  sender_cpu= curl_cpu= receiver_cpu= receiver_curl_cpu=
  sender_peak=0
  for round in $(seq 1 "$rounds"); do
    before=$(cpu_of "$receiver_pid")
    run_sender --file "$file" >"$work/sender-$mib.json" 2>&1 || { echo "the transfer failed:"; tail -n 20 "$work/sender-$mib.json"; exit 1; }
    cmp -s "$file" "$work/received/payload-$mib.bin" || { echo "the received file differs"; exit 1; }
    rm -f "$work/received/"*
    sync
    after=$(cpu_of "$receiver_pid")
    seconds=$(best "$seconds" "$(field "$work/sender-$mib.json" uploadSeconds)")
    setup=$(best "$setup" "$(awk -v a="$(field "$work/sender-$mib.json" seconds)" \
      -v b="$(field "$work/sender-$mib.json" uploadSeconds)" 'BEGIN {print 1000 * (a - b)}')")
    sender_cpu=$(best "$sender_cpu" "$(field "$work/sender-$mib.json" transferCpuSeconds)")
    receiver_cpu=$(best "$receiver_cpu" "$(awk -v a="$before" -v b="$after" 'BEGIN {print b - a}')")
    sender_peak=$(awk -v a="$sender_peak" -v k="$(field "$work/sender-$mib.json" peakRssKiB)" \
      'BEGIN {m = k / 1024; printf "%.1f", (m > a ? m : a)}')

    before=$(cpu_of "$receiver_pid")
    TIMEFORMAT='%U %S'
    { time curl_upload "$file" "$bytes" >"$work/curl-$mib.out"; } 2>"$work/curl-$mib.time"
    after=$(cpu_of "$receiver_pid")
    read -r code one_curl _ <"$work/curl-$mib.out"
    [ "$code" = 200 ] || { echo "curl's upload was answered $code"; exit 1; }
    # Both curls (asking for the session, then the upload); the first is a few milliseconds.
    curl_cpu=$(best "$curl_cpu" "$(tail -n 1 "$work/curl-$mib.time" | awk '{print $1 + $2}')")
    receiver_curl_cpu=$(best "$receiver_curl_cpu" \
      "$(awk -v a="$before" -v b="$after" 'BEGIN {print b - a}')")
    rm -f "$work/received/"*
    sync
    curl_seconds=$(best "$curl_seconds" "$one_curl")
  done
  receiver_peak=$(vm_hwm_mib "$receiver_pid")
  stop_receiver

  nginx_rate=$(nginx_upload "$file" "$bytes")

  awk -v mib="$mib" -v b="$bytes" -v s="$seconds" -v c="$curl_seconds" -v n="$nginx_rate" -v su="$setup" \
    -v sp="$sender_peak" -v rp="$receiver_peak" -v sc="$sender_cpu" -v cc="$curl_cpu" \
    -v rc="$receiver_cpu" -v rcc="$receiver_curl_cpu" \
    'BEGIN {g = mib / 1024; printf "%-6s %12.1f %9.1f %5.0f%% %8.0f %10s %12.2f %10.2f %12.2f %12.2f %10s %12s\n",
            mib, b / s / 1e6, b / c / 1e6, 100 * c / s, su, n, sc / g, cc / g, rc / g, rcc / g, sp, rp}'
  rm -f "$file"
done
