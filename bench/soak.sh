#!/usr/bin/env bash
# Sustained mixed load: the headless server under 10 minutes of loopback traffic (uploads of real photos
# and edited versions, listings, thumbnail fetches, 50 open WebSockets receiving the events, malformed
# requests, clients dropping mid-body), as bench/soak.py describes.
#
#   bench/soak.sh [SECONDS]        default 600; KEEP_WORK=1 keeps the server's folders for a look;
#                                  KEEP_PHOTOS=N (default 100) photos per device before it deletes its oldest
#
# Prints the resident memory of the server every 10 s, the request rate of GET /api/status unloaded and
# under the load, and the checks: no error answer to a valid request, every photo answered 200 stored byte
# for byte, every WebSocket open to the end, memory flat after warm-up, and a clean stop (exit code 0).
# Uses $QUORVEL_BUILD_DIR (set by ./quorvel bench) or ./build; photos from tests/data/exif and
# ../shared/samples/photos; needs python3 and wrk (./quorvel deps --bench).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="${QUORVEL_BUILD_DIR:-$here/../build}"
app="$build/src/quorvel_server_app"
seconds="${1:-600}"
[ -x "$app" ] || { echo "missing $app: build the tree first (./quorvel build)" >&2; exit 2; }
for tool in python3 wrk; do
  command -v "$tool" >/dev/null || { echo "missing $tool: ./quorvel deps --bench" >&2; exit 2; }
done
# Phone and camera photos from 10 KB to 3.5 MB, and a 12 MP one.
photos=("$here"/../tests/data/exif/*.jpg)
[ -f "$here/../../shared/samples/photos/p08_friends_4032x3024_o6.jpg" ] &&
  photos+=("$here/../../shared/samples/photos/p08_friends_4032x3024_o6.jpg")

work="$(mktemp -d)"
pid=""
cleanup() {
  local status=$?
  [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
  wait 2>/dev/null || true
  if [ -n "${KEEP_WORK:-}" ]; then echo "kept: $work (the source folder, and the log under data/)"; else rm -rf "$work"; fi
  exit "$status"
}
trap cleanup EXIT
mkdir -p "$work/source" "$work/config" "$work/data"
XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
  "$app" --headless --source-folder "$work/source" --port 0 2>"$work/stderr" >/dev/null &
pid=$!
port=""
for _ in $(seq 100); do
  port="$(sed -n 's/.* on port \([0-9]*\).*/\1/p' "$work/stderr")"
  [ -n "$port" ] && break
  sleep 0.05
done
[ -n "$port" ] || { cat "$work/stderr" >&2; echo "the server did not start" >&2; exit 1; }

status=0
python3 "$here/soak.py" --port "$port" --pid "$pid" --source "$work/source" --seconds "$seconds" \
  --photos "${photos[@]}" || status=$?
kill -0 "$pid" 2>/dev/null || { echo "FAILED: the server is gone"; exit 1; }
kill -TERM "$pid"
if wait "$pid"; then echo "clean stop"; else echo "FAILED: the server stopped with exit code $?"; status=1; fi
pid=""
exit "$status"
