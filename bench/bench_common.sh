# Sourced by the transfer benchmarks: a work folder that goes at exit, two running copies'
# settings on loopback, nginx over HTTPS as a yardstick, and small helpers. The caller sets
# `program`, `driver` and `bench_name` first.
#   bench_setup EXTRA_RECEIVER_SETTINGS      makes $work with the settings of both copies
#   start_receiver LOG                       starts the receiving copy; $receiver_pid
#   stop_receiver                            stops it
#   start_nginx EXTRA_HTTP_DIRECTIVES...     starts nginx on $nginx_port; $nginx_pid
# Both copies bind the usual ports and announce themselves by multicast: run the benchmarks in
# a network namespace of their own (scripts/bench.sh does).

receiver_port=47258
sender_port=47259
nginx_port=47300
receiver_pid=
nginx_pid=
ticks=$(getconf CLK_TCK)

bench_cleanup() {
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
    "$program" >"$1" 2>&1 &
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
    "$driver" --to 127.0.0.1 --port "$receiver_port" --wait-seconds 20 "$@"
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
  nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" 2>"$work/nginx/logs/start.log" &
  nginx_pid=$!
}

# Processor seconds (user and system) that process PID has used so far.
cpu_of() {
  awk -v t="$ticks" '{print ($14 + $15) / t}' "/proc/$1/stat"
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
