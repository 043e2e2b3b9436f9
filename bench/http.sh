#!/usr/bin/env bash
# HTTP benchmark: GET /api/status on the headless server against nginx serving the same answer from a
# static file, side by side on this machine.
#
#   bench/http.sh
#
# Both servers run as children of this script with their own temporary configuration: the headless
# server (quorvel_server_app --headless --port 0: one server thread) and nginx (nginx-light, one worker
# process by default, NGINX_WORKERS to change it; keep-alive without a request cap) serving {"status":"ok"}
# with Content-Type application/json. wrk (2 threads, keep-alive) loads each with 4 and then 32
# connections, ROUNDS times (default 3) for DURATION each (default 5s), the two servers alternately so that
# other load on the machine falls on both alike. Printed: the medians of requests per second, their
# ratio, and the error count of each (non-2xx answers, socket errors).
#
# Target: the server at least 0.5 of nginx's rate at 32 connections, and no error.
# Uses $QUORVEL_BUILD_DIR (set by ./quorvel bench) or ./build; the tools come from wrk and nginx-light
# (./quorvel deps --bench).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="${QUORVEL_BUILD_DIR:-$here/../build}"
app="$build/src/quorvel_server_app"
duration="${DURATION:-5s}"
rounds="${ROUNDS:-3}"
workers="${NGINX_WORKERS:-1}"
nginx="$(command -v nginx || echo /usr/sbin/nginx)"

[ -x "$app" ] || { echo "missing $app: build the tree first (./quorvel build)" >&2; exit 2; }
command -v wrk >/dev/null || { echo "missing wrk: ./quorvel deps --bench" >&2; exit 2; }
[ -x "$nginx" ] || { echo "missing nginx: ./quorvel deps --bench" >&2; exit 2; }

work="$(mktemp -d)"
chmod 755 "$work"  # nginx workers may run as another user
pids=()
cleanup() {
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

# A port nothing listens on.
free_port() {
  local port
  for ((port = 20000 + RANDOM % 20000; ; port++)); do
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return
    fi
  done
}

wait_for() {  # wait_for URL PID LOGFILE
  for ((attempt = 0; attempt < 200; attempt++)); do
    if (exec 3<>"/dev/tcp/127.0.0.1/${1}") 2>/dev/null; then
      return 0
    fi
    kill -0 "$2" 2>/dev/null || { echo "the server exited:" >&2; cat "$3" >&2; exit 1; }
    sleep 0.05
  done
  echo "nothing listens on port $1 after 10 s:" >&2
  cat "$3" >&2
  exit 3
}

# The headless server, its preferences and logs in the work folder.
mkdir -p "$work/photos"
XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
  "$app" --headless --source-folder "$work/photos" --port 0 >/dev/null 2>"$work/server.err" &
pids+=($!)
server_port=""
for ((attempt = 0; attempt < 200; attempt++)); do
  server_port="$(sed -n 's/.*on port \([0-9]*\).*/\1/p' "$work/server.err")"
  [ -n "$server_port" ] && break
  kill -0 "${pids[0]}" 2>/dev/null || { echo "the server exited:" >&2; cat "$work/server.err" >&2; exit 1; }
  sleep 0.05
done
[ -n "$server_port" ] || { echo "the server did not start:" >&2; cat "$work/server.err" >&2; exit 3; }

# nginx with the same answer as a static file.
nginx_port="$(free_port)"
mkdir -p "$work/www/api" "$work/nginx"
printf '{"status":"ok"}' >"$work/www/api/status"
chmod -R a+rX "$work/www"
cat >"$work/nginx/nginx.conf" <<CONF
daemon off;
worker_processes $workers;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log warn;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  keepalive_requests 100000000;
  keepalive_timeout 60s;
  server {
    listen 127.0.0.1:$nginx_port;
    root $work/www;
    location = /api/status { default_type application/json; }
  }
}
CONF
"$nginx" -p "$work/nginx" -c "$work/nginx/nginx.conf" 2>"$work/nginx/stderr" &
pids+=($!)
wait_for "$nginx_port" "${pids[1]}" "$work/nginx/stderr"

# run_wrk PORT CONNECTIONS: prints "requests_per_second errors".
run_wrk() {
  local url="http://127.0.0.1:$1/api/status" out rate non2xx socket
  out="$(wrk -t2 -c"$2" -d"$duration" "$url")"
  rate="$(awk '/^Requests\/sec:/ { print $2 }' <<<"$out")"
  non2xx="$(awk '/Non-2xx or 3xx responses:/ { print $5 }' <<<"$out")"
  socket="$(awk '/Socket errors:/ { gsub(",", ""); print $4 + $6 + $8 + $10 }' <<<"$out")"
  echo "$rate $(( ${non2xx:-0} + ${socket:-0} ))"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

wrk -t2 -c32 -d2s "http://127.0.0.1:$server_port/api/status" >/dev/null  # warm-up
wrk -t2 -c32 -d2s "http://127.0.0.1:$nginx_port/api/status" >/dev/null

echo "GET /api/status, wrk -t2, $rounds alternating rounds of $duration, medians;" \
  "server thread: 1, nginx workers: $workers"
printf '  %-12s %14s %14s %8s %8s\n' connections "server req/s" "nginx req/s" ratio errors
result=0
for connections in 4 32; do
  server_rates=() nginx_rates=() server_errors=0 nginx_errors=0
  for ((round = 0; round < rounds; round++)); do
    read -r rate errors < <(run_wrk "$server_port" "$connections")
    server_rates+=("$rate")
    server_errors=$((server_errors + errors))
    read -r rate errors < <(run_wrk "$nginx_port" "$connections")
    nginx_rates+=("$rate")
    nginx_errors=$((nginx_errors + errors))
  done
  server_rate="$(printf '%s\n' "${server_rates[@]}" | median)"
  nginx_rate="$(printf '%s\n' "${nginx_rates[@]}" | median)"
  ratio="$(awk -v s="$server_rate" -v n="$nginx_rate" 'BEGIN { printf "%.2f", s / n }')"
  printf '  %-12s %14.0f %14.0f %8s %8s\n' "$connections" "$server_rate" "$nginx_rate" "$ratio" \
    "$server_errors/$nginx_errors"
  if [ "$server_errors" -ne 0 ]; then
    result=1
  fi
  if [ "$connections" = 32 ] && ! awk -v r="$ratio" 'BEGIN { exit !(r >= 0.5) }'; then
    result=1
  fi
done
if [ "$result" -eq 0 ]; then
  echo "  within target (server >= 0.5 of nginx at 32 connections, no server errors)"
else
  echo "  OVER TARGET"
fi
