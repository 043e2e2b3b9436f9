# Sourced by the benchmarks that measure the headless server on the product's port: their shared helpers.
# Expects app (the server program), work (a scratch folder) and api (http://127.0.0.1:PORT/api).

verdict() { if awk "BEGIN { exit !($1) }"; then echo "ok"; else echo "MISSED"; fi; }
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
json_field() { sed -n "s/.*\"$1\":\"\\([^\"]*\\)\".*/\\1/p"; }

# Starts the headless server on its own source folder, settings and logs under $work (server_pid), waits until
# it answers, then registers the user "bench" with one patient (patient_id).
start_bench_server() {
  mkdir -p "$work/source" "$work/config" "$work/data"
  XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
    "$app" --headless --source-folder "$work/source" > "$work/server.out" 2>&1 &
  server_pid=$!
  for _ in $(seq 1 150); do
    curl -s -o /dev/null "$api/status" && break
    kill -0 "$server_pid" 2>/dev/null || { cat "$work/server.out" >&2; echo "the server did not start" >&2; exit 1; }
    sleep 0.1
  done
  curl -sf -o /dev/null -X POST "$api/users/bench"
  patient_id="$(curl -sf -H 'Content-Type: application/json' -d '{"firstName":"Bench","lastName":"Target"}' \
    "$api/users/bench/patients" | json_field id)"
  [ -n "$patient_id" ] || { echo "creating the patient failed" >&2; exit 1; }
}
