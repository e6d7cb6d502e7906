# Sourced by the transfer benchmarks: a work folder that goes at exit, two running copies'
# settings on loopback, nginx over HTTPS as a yardstick, and small helpers. The caller sets
# `program`, `driver` and `bench_name` first.
#   bench_setup EXTRA_RECEIVER_SETTINGS      makes $work with the settings of both copies
#   start_receiver LOG                       starts the receiving copy; $receiver_pid
#   stop_receiver                            stops it
#   start_nginx EXTRA_HTTP_DIRECTIVES...     starts nginx on $nginx_port; $nginx_pid
#   start_busy / stop_busy                   a processor load beside the benchmark, when asked
#   syscalls_begin PID FILE / syscalls_end   counts the system calls of every thread of PID
# Cores: the receiving side (the receiving copy, nginx) runs on BRYNDLE_BENCH_RECEIVER_CPUS
# (default 6,7 on a machine of eight cores or more), the sending side (the transfer driver,
# curl) on BRYNDLE_BENCH_SENDER_CPUS (default 4,5), so that the other work of a busy machine
# gets in the way of both alike; an empty value leaves the choice to the system.
# BRYNDLE_BENCH_BUSY=N runs `stress --cpu N` (or as many shell loops) on
# BRYNDLE_BENCH_BUSY_CPUS (default: both sides' cores) for the whole benchmark.
# Both copies bind the usual ports and announce themselves by multicast: run the benchmarks in
# a network namespace of their own (scripts/bench.sh does).

receiver_port=47258
sender_port=47259
nginx_port=47300
receiver_pid=
nginx_pid=
ticks=$(getconf CLK_TCK)
busy_pids=()
strace_pid=
if [ "$(nproc)" -ge 8 ]; then
  receiver_cpus=${BRYNDLE_BENCH_RECEIVER_CPUS-6,7}
  sender_cpus=${BRYNDLE_BENCH_SENDER_CPUS-4,5}
else
  receiver_cpus=${BRYNDLE_BENCH_RECEIVER_CPUS-}
  sender_cpus=${BRYNDLE_BENCH_SENDER_CPUS-}
fi

# pinned CPUS COMMAND...: runs COMMAND on those cores (anywhere when CPUS is empty).
pinned() {
  local cpus=$1
  shift
  if [ -n "$cpus" ] && command -v taskset >/dev/null; then
    taskset -c "$cpus" "$@"
  else
    "$@"
  fi
}
# The same for a background job (`pinned_job CPUS COMMAND... &`): the command replaces the job's
# shell, so that $! is the command's own process.
pinned_job() {
  local cpus=$1
  shift
  if [ -n "$cpus" ] && command -v taskset >/dev/null; then
    exec taskset -c "$cpus" "$@"
  fi
  exec "$@"
}

bench_cleanup() {
  [ -n "$strace_pid" ] && kill "$strace_pid" 2>/dev/null && wait "$strace_pid" 2>/dev/null
  stop_busy
  # Waited for, so that nothing they still write gets in the way of removing the folder.
  [ -n "$receiver_pid" ] && kill "$receiver_pid" 2>/dev/null && wait "$receiver_pid" 2>/dev/null
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
  # BRYNDLE_BENCH_LOGS=DIR keeps the logs of both copies there.
  [ -n "${BRYNDLE_BENCH_LOGS:-}" ] && mkdir -p "$BRYNDLE_BENCH_LOGS" &&
    cp "$work"/*.log "$work"/*.json "$BRYNDLE_BENCH_LOGS/" 2>/dev/null
  rm -rf "$work"
}

bench_setup() {
  work=$(mktemp -d "${BRYNDLE_BENCH_DIR:-${TMPDIR:-/tmp}}/bryndle-$bench_name.XXXXXX")
  trap bench_cleanup EXIT
  mkdir -p "$work/receiver/Skiffra" "$work/sender/Skiffra" "$work/home" "$work/received"
  cat >"$work/receiver/Skiffra/settings.json" <<EOF
{"bryndle.sk_alias": "Receiver", "bryndle.sk_https": true, "bryndle.sk_quick_save": true,
 "bryndle.sk_destination": "$work/received"$1}
EOF
  # The sender's own server needs a port of its own on the same loopback.
  cat >"$work/sender/Skiffra/settings.json" <<EOF
{"bryndle.sk_alias": "Sender", "bryndle.sk_https": true, "bryndle.sk_port": $sender_port}
EOF
}

start_receiver() {
  HOME="$work/home" XDG_CONFIG_HOME="$work/receiver" QT_QPA_PLATFORM=offscreen \
    pinned_job "$receiver_cpus" "$program" >"$1" 2>&1 &
  receiver_pid=$!
}

stop_receiver() {
  kill "$receiver_pid"
  wait "$receiver_pid" 2>/dev/null || true
  receiver_pid=
}

# The transfer driver as the sending copy: run_sender ARGUMENTS... (its JSON on stdout).
run_sender() {
  HOME="$work/home" XDG_CONFIG_HOME="$work/sender" QT_QPA_PLATFORM=offscreen \
    pinned "$sender_cpus" "$driver" --to 127.0.0.1 --port "$receiver_port" --wait-seconds 20 "$@"
}

start_nginx() {
  mkdir -p "$work/nginx/root" "$work/nginx/body" "$work/nginx/logs"
  openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=bench \
    -keyout "$work/nginx/key.pem" -out "$work/nginx/cert.pem" 2>/dev/null
  local extra
  extra=$(printf '    %s\n' "$@")
  cat >"$work/nginx/nginx.conf" <<EOF
daemon off;
master_process off;
worker_processes 1;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log;
events {}
http {
  access_log off;
  client_body_temp_path $work/nginx/body;
  keepalive_requests 1000000;
  server {
    listen 127.0.0.1:$nginx_port ssl;
    ssl_certificate $work/nginx/cert.pem;
    ssl_certificate_key $work/nginx/key.pem;
    client_max_body_size 0;
$extra
    location / { root $work/nginx/root; dav_methods PUT; }
  }
}
EOF
  pinned_job "$receiver_cpus" nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" 2>"$work/nginx/logs/start.log" &
  nginx_pid=$!
}

# Processor seconds (user and system) that process PID has used so far.
cpu_of() {
  awk -v t="$ticks" '{print ($14 + $15) / t}' "/proc/$1/stat"
}

# Thread switches (the threads' own waits and forced ones) of all threads of process PID so far.
switches_of() {
  cat "/proc/$1/task/"*/status 2>/dev/null |
    awk '/^(non)?voluntary_ctxt_switches:/ {s += $2} END {print s + 0}'
}

# Peak resident memory of process PID in MiB.
vm_hwm_mib() {
  awk '/^VmHWM:/ {printf "%.1f", $2 / 1024}' "/proc/$1/status"
}

# The smaller of two numbers (durations, processor seconds), the first of which may be empty.
best() {
  awk -v a="$1" -v b="$2" 'BEGIN {print ((a == "" || b + 0 < a + 0) ? b : a)}'
}

# JSON value KEY of the last JSON line of FILE.
field() {
  python3 -c 'import json,sys
lines=[l for l in open(sys.argv[1]) if l.startswith("{")]
print(json.loads(lines[-1]).get(sys.argv[2], "") if lines else "")' "$1" "$2"
}

# A processor load of BRYNDLE_BENCH_BUSY workers beside the benchmark (none when unset).
start_busy() {
  local count=${BRYNDLE_BENCH_BUSY:-0}
  [ "$count" -gt 0 ] || return 0
  local cpus=${BRYNDLE_BENCH_BUSY_CPUS-$sender_cpus${sender_cpus:+${receiver_cpus:+,}}$receiver_cpus}
  if command -v stress >/dev/null; then
    setsid taskset -c "${cpus:-0-$(($(nproc) - 1))}" stress --cpu "$count" >/dev/null 2>&1 &
    busy_pids+=($!)
  else
    local i
    for i in $(seq 1 "$count"); do
      setsid taskset -c "${cpus:-0-$(($(nproc) - 1))}" bash -c 'while :; do :; done' &
      busy_pids+=($!)
    done
  fi
  echo "(with $count busy workers on cores ${cpus:-any})"
}

stop_busy() {
  local pid
  for pid in "${busy_pids[@]}"; do
    # stress runs its workers as children of its own, all in the group that setsid made.
    kill -TERM -- "-$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  busy_pids=()
}

# syscalls_begin PID FILE: `strace -c -f` on every thread of PID until syscalls_end, its table
# in FILE. Waits (at most 10 s) until all of PID's threads are attached.
syscalls_begin() {
  command -v strace >/dev/null || return 1
  strace -q -c -f -o "$2" -p "$1" 2>/dev/null &
  strace_pid=$!
  local tries
  for tries in $(seq 1 100); do
    sleep 0.1
    awk '/^TracerPid:/ && $2 == 0 {untraced = 1} END {exit untraced}' \
      /proc/"$1"/task/*/status 2>/dev/null && return 0
  done
  return 0
}

syscalls_end() {
  [ -n "$strace_pid" ] || return 0
  kill -INT "$strace_pid" 2>/dev/null
  wait "$strace_pid" 2>/dev/null || true
  strace_pid=
}

# syscalls_per FILE COUNT: the total of an strace table per COUNT, and its five most frequent
# calls, e.g. "41.0 (write 8.0, read 7.1, ...)".
syscalls_per() {
  awk -v n="$2" '
    $NF == "total" {total = $4}
    $1 ~ /^[0-9.]+$/ && $NF != "total" {calls[$NF] = $4}
    END {
      line = sprintf("%.1f (", total / n)
      for (k = 0; k < 5; k++) {
        best = ""
        for (c in calls) if (best == "" || calls[c] + 0 > calls[best] + 0) best = c
        if (best == "") break
        line = line sprintf("%s%s %.1f", k ? ", " : "", best, calls[best] / n)
        delete calls[best]
      }
      print line ")"
    }' "$1"
}
