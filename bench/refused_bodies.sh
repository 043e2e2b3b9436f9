#!/usr/bin/env bash
# Memory under large bodies that the server refuses, against the headless server on port 32768.
#
#   bench/refused_bodies.sh
#
# Six concurrent requests of 150 MB bodies, none of which the server takes: POST /api/status (a route
# without POST), a patient creation, a patient update, a user, an unknown path and a cross-site upload (an
# Origin of another site). Routes that take no upload refuse a body over 1 MiB on its headers (413);
# the others are answered on their headers (404, 403). The burst runs twice: with the bodies sent at once,
# and with "Expect: 100-continue" (curl's default for large bodies). Peak memory of the server (VmHWM,
# reset before each burst) must stay under 250 MB, every request must get its answer, and GET /api/status
# must still be answered afterwards.
#
# The bodies are streamed from a file (curl -T), as a device sends a photo. Before bodies were planned on
# the request's head, the server read and held each of them: a peak of about 700 MB, and the three routes
# that take no upload answered 500 or 201 after reading 150 MB.
#
# Uses $QUORVEL_BUILD_DIR (set by ./quorvel bench) or ./build; needs curl.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="${QUORVEL_BUILD_DIR:-$here/../build}"
app="$build/src/quorvel_server_app"
port=32768
api="http://127.0.0.1:$port/api"

[ -x "$app" ] || { echo "missing $app: build the tree first (./quorvel build)" >&2; exit 2; }
command -v curl >/dev/null || { echo "missing curl: ./quorvel deps --bench" >&2; exit 2; }
if curl -s -o /dev/null "$api/status"; then
  echo "port $port is taken: stop the running server first" >&2
  exit 2
fi

work="$(mktemp -d)"
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=bench/bench_server.sh
source "$here/bench_server.sh"

start_bench_server

truncate -s 150M "$work/body"  # 150 MB of zeros, read from the page cache
# name method path expected-status extra-curl-arguments...
requests=(
  "status|POST|/status|404"
  "create_patient|POST|/users/bench/patients|413|-H|Content-Type: application/json"
  "update_patient|PUT|/users/bench/patients/$patient_id|413|-H|Content-Type: application/json"
  "user|POST|/users/other|413"
  "unknown_path|POST|/nowhere/at/all|404"
  "cross_site_upload|POST|/users/bench/patients/$patient_id/medias|403|-H|Origin: http://evil.example|-H|Content-Type: multipart/form-data; boundary=x"
)

overall=0
for expect_mode in "sent at once" "100-continue"; do
  echo "six concurrent 150 MB bodies, $expect_mode"
  expect_header=(-H 'Expect:')
  [ "$expect_mode" = "100-continue" ] && expect_header=(-H 'Expect: 100-continue')
  echo 5 > "/proc/$server_pid/clear_refs"  # resets the peak resident size
  start=$(now_ms)
  clients=()
  for entry in "${requests[@]}"; do
    IFS='|' read -r -a fields <<< "$entry"
    name="${fields[0]}"
    curl -s -o "$work/$name.answer" -w '%{http_code}' -X "${fields[1]}" "${expect_header[@]}" \
      "${fields[@]:4}" -T "$work/body" "$api${fields[2]}" > "$work/$name.code" 2>/dev/null &
    clients+=($!)
  done
  wait "${clients[@]}" || true
  end=$(now_ms)
  peak_kb=$(awk '/VmHWM/ { print $2 }' "/proc/$server_pid/status")
  answered=0
  for entry in "${requests[@]}"; do
    IFS='|' read -r -a fields <<< "$entry"
    name="${fields[0]}"
    code="$(cat "$work/$name.code")"
    if [ "$code" = "${fields[3]}" ]; then
      answered=$(( answered + 1 ))
    else
      echo "    $name: answered $code, expected ${fields[3]}: $(head -c 200 "$work/$name.answer")" >&2
    fi
  done
  status_code="$(curl -s -o /dev/null -w '%{http_code}' "$api/status")"
  peak_mb=$(( peak_kb / 1024 ))
  printf '    answered as expected: %s of 6 in %s ms: %s\n' "$answered" $(( end - start )) \
    "$(verdict "$answered == 6")"
  printf '    server peak memory %s MB (target < 250): %s\n' "$peak_mb" "$(verdict "$peak_mb < 250")"
  printf '    GET /api/status afterwards: %s: %s\n' "$status_code" "$(verdict "$status_code == 200")"
  if (( answered != 6 || peak_mb >= 250 )) || [ "$status_code" != 200 ]; then
    overall=1
  fi
done
exit "$overall"
