#!/usr/bin/env bash
# many_files_bench.sh PROGRAM DRIVER [NxK...]: a folder of N files of K KiB each (default
# 2000x16 and 20000x4) sent over HTTPS from one running copy to another on loopback, against
# curl PUTting the same files to nginx over one kept-alive HTTPS connection, in turns,
# BRYNDLE_BENCH_ROUNDS times each (default 3). Prints the best files per second of both, their
# ratio, the fewest processor milliseconds per file of each side (sender, curl, receiver,
# nginx) and the receiver's against nginx's, and the fewest thread switches per file of the
# receiving side (each a sleep and a wake-up, dearest between cores). Then one more turn of
# each with `strace -c -f` on the receiving side prints its system calls per file and the most
# frequent of them (skipped with BRYNDLE_BENCH_SYSCALLS=0 or without strace): these turns are
# slower and are not timed.
# Where the screen driver was built beside DRIVER, one more turn per set has the offer accepted
# on the receiving copy's own page, as a user without quick save would, and prints its files per
# second over the upload against the quick-saved turns' (skipped with BRYNDLE_BENCH_PAGE=0).
# Every received file is compared with its source. The receiver keeps its history as a user's
# copy would; BRYNDLE_BENCH_RECEIVER_SETTINGS adds settings of its own
# (', "bryndle.sk_...": ...'). Cores and a busy machine: see bench_common.sh.
# Run it in a network namespace of its own (scripts/bench.sh does). Needs nginx (nginx-light)
# and curl.
set -euo pipefail
program=$(realpath "${1:?usage: many_files_bench.sh PROGRAM DRIVER [NxK...]}")
driver=$(realpath "${2:?usage: many_files_bench.sh PROGRAM DRIVER [NxK...]}")
shift 2
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(2000x16 20000x4)
command -v nginx >/dev/null || { echo "many_files_bench: needs nginx (nginx-light)"; exit 1; }
bench_name=files
# shellcheck source=bench/bench_common.sh
. "$(dirname "${BASH_SOURCE[0]}")/bench_common.sh"

bench_setup "${BRYNDLE_BENCH_RECEIVER_SETTINGS:-}"
start_nginx
start_receiver "$work/receiver.log"
rounds=${BRYNDLE_BENCH_ROUNDS:-3}
syscalls=${BRYNDLE_BENCH_SYSCALLS:-1}
command -v strace >/dev/null || syscalls=0
screen_driver="$(dirname "$driver")/screen_driver"
page=${BRYNDLE_BENCH_PAGE:-1}
[ -x "$screen_driver" ] || page=0
page_port=47261
start_busy

# Processor time per file: ms of user and system time of the whole process per file.
printf '%-12s %12s %10s %6s %11s %9s %13s %10s %14s\n' "files x KiB" "Bryndle f/s" \
  "nginx f/s" "ratio" "sender ms/f" "curl ms/f" "receiver ms/f" "nginx ms/f" "receiver/nginx"
for case in "${cases[@]}"; do
  count=${case%x*}
  kib=${case#*x}
  src="$work/src/folder-$case"
  mkdir -p "$src"
  # Random bytes in every file, written by one process: creating them must not take longer
  # than sending them.
  python3 - "$src" "$count" "$kib" <<'EOF'
import os, sys
folder, count, kib = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
for i in range(count):
    with open(os.path.join(folder, "f%06d.bin" % i), "wb") as out:
        out.write(os.urandom(kib * 1024))
EOF
  # curl uploads the same files one after another over one connection, as listed in its config.
  config="$work/curl-$case.conf"
  : >"$config"
  for file in "$src"/*; do
    name=$(basename "$file")
    printf 'upload-file = "%s"\nurl = "https://127.0.0.1:%s/%s"\noutput = "/dev/null"\n' \
      "$file" "$nginx_port" "$name" >>"$config"
  done
  sync

  # Taken in turns, the best of each: a shared machine slows single runs down at random.
  seconds= upload_seconds= sender_cpu= receiver_cpu= curl_seconds= curl_cpu= nginx_cpu=
  receiver_switches= nginx_switches=
  for round in $(seq 1 "$rounds"); do
    before=$(cpu_of "$receiver_pid")
    switches_before=$(switches_of "$receiver_pid")
    run_sender --folder "$src" >"$work/sender-$case.json" 2>"$work/sender-$case.log" ||
      { echo "the transfer failed:"; tail -c 2000 "$work/sender-$case.json"; tail -n 20 "$work/sender-$case.log"; exit 1; }
    after=$(cpu_of "$receiver_pid")
    receiver_switches=$(best "$receiver_switches" $(($(switches_of "$receiver_pid") - switches_before)))
    diff -r -q "$src" "$work/received/$(basename "$src")" >/dev/null ||
      { echo "the received files differ from the sent ones (round $round)"; exit 1; }
    rm -rf "${work:?}/received/"*
    [ -z "${BRYNDLE_BENCH_VERBOSE:-}" ] || echo "round $round: $(field "$work/sender-$case.json" seconds) s" >&2
    seconds=$(best "$seconds" "$(field "$work/sender-$case.json" seconds)")
    upload_seconds=$(best "$upload_seconds" "$(field "$work/sender-$case.json" uploadSeconds)")
    sender_cpu=$(best "$sender_cpu" "$(field "$work/sender-$case.json" transferCpuSeconds)")
    receiver_cpu=$(best "$receiver_cpu" "$(awk -v a="$before" -v b="$after" 'BEGIN {print b - a}')")
    sync

    nginx_before=$(cpu_of "$nginx_pid")
    switches_before=$(switches_of "$nginx_pid")
    start=$(date +%s.%N)
    TIMEFORMAT='%U %S'
    { time pinned "$sender_cpus" curl -sS -k --http1.1 -K "$config" -w '%{http_code} %{num_connects}\n' \
      >"$work/curl-$case.out" 2>"$work/curl-$case.err"; } 2>"$work/curl-$case.time"
    end=$(date +%s.%N)
    nginx_after=$(cpu_of "$nginx_pid")
    nginx_switches=$(best "$nginx_switches" $(($(switches_of "$nginx_pid") - switches_before)))
    bad=$(awk '$1 != 201 && $1 != 204' "$work/curl-$case.out" | wc -l)
    [ "$bad" = 0 ] || { echo "nginx refused $bad uploads"; exit 1; }
    connects=$(awk '{s += $2} END {print s}' "$work/curl-$case.out")
    [ "$connects" -le 1 ] || echo "(curl opened $connects connections)"
    diff -r -q "$src" "$work/nginx/root" >/dev/null || { echo "nginx's copies differ"; exit 1; }
    rm -rf "${work:?}/nginx/root/"*
    curl_cpu=$(best "$curl_cpu" "$(tail -n 1 "$work/curl-$case.time" | awk '{print $1 + $2}')")
    nginx_cpu=$(best "$nginx_cpu" "$(awk -v a="$nginx_before" -v b="$nginx_after" 'BEGIN {print b - a}')")
    curl_seconds=$(best "$curl_seconds" "$(awk -v a="$start" -v b="$end" 'BEGIN {print b - a}')")
    sync
  done

  awk -v c="$case" -v n="$count" -v s="$seconds" -v cs="$curl_seconds" -v sc="$sender_cpu" \
    -v rc="$receiver_cpu" -v cc="$curl_cpu" -v nc="$nginx_cpu" \
    'BEGIN {printf "%-12s %12.0f %10.0f %5.0f%% %11.3f %9.3f %13.3f %10.3f %13.2fx\n", c, n / s,
            n / cs, 100 * cs / s, 1000 * sc / n, 1000 * cc / n, 1000 * rc / n, 1000 * nc / n,
            (nc > 0 ? rc / nc : 0)}'
  awk -v n="$count" -v r="$receiver_switches" -v x="$nginx_switches" \
    'BEGIN {printf "  thread switches per file, receiver: %.2f, nginx: %.2f\n", r / n, x / n}'

  if [ "$syscalls" = 1 ]; then
    # One more turn of each, untimed, with the receiving side's system calls counted.
    syscalls_begin "$receiver_pid" "$work/strace-receiver-$case.txt"
    run_sender --folder "$src" >"$work/sender-$case.json" 2>"$work/sender-$case.log" ||
      { echo "the transfer under strace failed"; exit 1; }
    syscalls_end
    rm -rf "${work:?}/received/"*
    syscalls_begin "$nginx_pid" "$work/strace-nginx-$case.txt"
    pinned "$sender_cpus" curl -sS -k --http1.1 -K "$config" >/dev/null 2>&1 ||
      { echo "curl under strace failed"; exit 1; }
    syscalls_end
    rm -rf "${work:?}/nginx/root/"*
    echo "  system calls per file, receiver: $(syscalls_per "$work/strace-receiver-$case.txt" "$count")"
    echo "  system calls per file, nginx:    $(syscalls_per "$work/strace-nginx-$case.txt" "$count")"
  fi

  if [ "$page" = 1 ]; then
    # A copy of its own, without quick save: the request waits on its page until the screen
    # driver presses Accept, and the page stays under the progress page meanwhile.
    page_config="$work/page-receiver"
    mkdir -p "$page_config/Skiffra" "$work/received-page"
    cat >"$page_config/Skiffra/settings.json" <<EOF
{"bryndle.sk_alias": "Page receiver", "bryndle.sk_https": true, "bryndle.sk_port": $page_port,
 "bryndle.sk_quick_save": false, "bryndle.sk_auto_finish": false,
 "bryndle.sk_destination": "$work/received-page"}
EOF
    printf 'text receiveSubtitle wants to send you %s files\nclick receiveAcceptButton\ntext progressStateLine Finished\n' \
      "$count" >"$work/page.steps"
    HOME="$work/home" XDG_CONFIG_HOME="$page_config" QT_QPA_PLATFORM=offscreen \
      pinned "$receiver_cpus" "$screen_driver" --program "$program" --scenario "$work/page.steps" \
      --step-timeout 1800 >"$work/page-driver-$case.log" 2>&1 &
    page_pid=$!
    run_sender --port "$page_port" --wait-seconds 60 --folder "$src" >"$work/sender-page-$case.json" \
      2>"$work/sender-page-$case.log" ||
      { echo "the transfer accepted on the page failed"; kill "$page_pid"; exit 1; }
    wait "$page_pid" ||
      { echo "the page's scenario failed:"; tail -n 20 "$work/page-driver-$case.log"; exit 1; }
    diff -r -q "$src" "$work/received-page/$(basename "$src")" >/dev/null ||
      { echo "the files accepted on the page differ from the sent ones"; exit 1; }
    rm -rf "${work:?}/received-page/"*
    awk -v n="$count" -v p="$(field "$work/sender-page-$case.json" uploadSeconds)" \
      -v q="$upload_seconds" \
      'BEGIN {printf "  accepted on its page: %.0f files/s over the upload (quick save: %.0f)\n",
              n / p, n / q}'
  fi
  rm -rf "$src"
done
