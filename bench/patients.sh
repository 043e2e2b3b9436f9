#!/usr/bin/env bash
# Patient listing benchmark: GET /api/users/{id}/patients on the headless server against the same file
# system work done by standard tools.
#
#   bench/patients.sh [PATIENTS] [PHOTOS_PER_PATIENT]      default: 2000 patients of 10 photos
#
# A user folder is filled with PATIENTS patient folders (a _patient_info.json and a medias folder of small
# .jpg files each). The headless server (quorvel_server_app --headless --source-folder DIR, port 32768)
# lists them; the tools do what the listing reads from disk: `find` over the medias trees with their
# modification times, and `cat` of every _patient_info.json. Both run on a warm cache (warm-up runs first)
# under hyperfine; the figures are the medians of wall-clock milliseconds, one process spawn each (curl,
# sh).
#
# Target: the server at most 1.5 times the tools' time.
# Uses $QUORVEL_BUILD_DIR (set by ./quorvel bench) or ./build; the tools come from hyperfine and curl
# (./quorvel deps --bench).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
patients="${1:-2000}"
photos="${2:-10}"
runs="${RUNS:-30}"
build="${QUORVEL_BUILD_DIR:-$here/../build}"
app="$build/src/quorvel_server_app"
port=32768
url="http://127.0.0.1:$port/api/users/bench/patients"

[ -x "$app" ] || { echo "missing $app: build the tree first (./quorvel build)" >&2; exit 2; }
for tool in hyperfine curl find; do
  command -v "$tool" >/dev/null || { echo "missing $tool: ./quorvel deps --bench" >&2; exit 2; }
done
if curl -s -o /dev/null "http://127.0.0.1:$port/" 2>/dev/null; then
  echo "port $port is in use: stop the server that listens there first" >&2
  exit 2
fi

work="$(mktemp -d)"
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

user="$work/source/user_bench"
echo "building $patients patients of $photos photos in $work"
mkdir -p "$user"
for ((i = 0; i < patients; i++)); do
  read -r id </proc/sys/kernel/random/uuid
  folder="$user/Prénom$i Nom$i patient_$id"
  mkdir -p "$folder/medias"
  printf '{"firstName":"Prénom%d","lastName":"Nom%d"}' "$i" "$i" >"$folder/_patient_info.json"
  for ((p = 0; p < photos; p++)); do
    printf 'photo %d' "$p" >"$folder/medias/IMG_${p}_17000000$p.jpg"
  done
done

# The server's preferences and logs stay in the work folder.
XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
  "$app" --headless --source-folder "$work/source" >"$work/server.out" 2>&1 &
server_pid=$!
ready=no
for ((attempt = 0; attempt < 200; attempt++)); do
  if curl -s -o /dev/null "http://127.0.0.1:$port/api/status"; then
    ready=yes
    break
  fi
  kill -0 "$server_pid" 2>/dev/null || { echo "the server exited:" >&2; cat "$work/server.out" >&2; exit 1; }
  sleep 0.05
done
if [ "$ready" != yes ]; then
  echo "the headless server did not answer on port $port within 10 s:" >&2
  cat "$work/server.out" >&2
  exit 3
fi

status="$(curl -s -o "$work/answer.json" -w '%{http_code}' "$url" || true)"
if [ "$status" != 200 ]; then
  echo "GET $url answered $status: $(head -c 200 "$work/answer.json")" >&2
  echo "(the headless server does not serve the patient routes yet?)" >&2
  exit 3
fi
listed="$(grep -o '"photosCount"' "$work/answer.json" | wc -l)"
[ "$listed" -eq "$patients" ] || { echo "the server listed $listed patients, not $patients" >&2; exit 1; }

tools="find '$user' -mindepth 3 -path '*/medias/*' -printf '%T@ %p\n' >/dev/null && cat '$user'/*/_patient_info.json >/dev/null"
hyperfine --style basic --warmup 5 --runs "$runs" --export-json "$work/results.json" \
  -n server "curl -s -o /dev/null '$url'" \
  -n tools "$tools" >"$work/hyperfine.out"

median() {  # median of the named command, in milliseconds
  tr -d '\n ' <"$work/results.json" | grep -o "\"command\":\"$1\"[^}]*\"median\":[0-9.e+-]*" |
    sed 's/.*"median"://' | awk '{ printf "%.1f", $1 * 1000 }'
}
server_ms="$(median server)"
tools_ms="$(median tools)"
ratio="$(awk -v s="$server_ms" -v t="$tools_ms" 'BEGIN { printf "%.2f", s / t }')"
echo "GET /api/users/{id}/patients, $patients patients x $photos photos, warm cache, median of $runs runs:"
echo "  server: $server_ms ms   tools (find + cat): $tools_ms ms   ratio: $ratio (target <= 1.5)"
awk -v r="$ratio" 'BEGIN { exit !(r <= 1.5) }' && echo "  within target" || echo "  OVER TARGET"
