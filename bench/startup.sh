#!/usr/bin/env bash
# Start-up benchmark: the time from launching quorvel_server_app (with its window) to its first frame
# drawn, under Xvfb.
#
#   bench/startup.sh
#
# Runs the program RUNS times (default 11) in one Xvfb server, each time with fresh configuration and data
# folders and a stored source folder (the home page then builds the server status card), on an ephemeral
# port. QUORVEL_QUIT_AFTER_FIRST_FRAME makes the program print "first frame after N ms" (counted from the
# start of main) when its window has drawn its first frame, and quit. Printed: the median of the time the
# program reports, and the median wall time from the launch to the exit (process start-up, libraries,
# first frame and teardown).
#
# Target: the first frame within 1 second of the launch.
# Uses $QUORVEL_BUILD_DIR (set by ./quorvel bench) or ./build; Xvfb comes with ./quorvel deps.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="${QUORVEL_BUILD_DIR:-$here/../build}"
app="$build/src/quorvel_server_app"
runs="${RUNS:-11}"

[ -x "$app" ] || { echo "missing $app: build the tree first (./quorvel build)" >&2; exit 2; }

if [ -z "${QUORVEL_BENCH_IN_XVFB:-}" ]; then
  command -v xvfb-run >/dev/null || { echo "missing xvfb-run: ./quorvel deps" >&2; exit 2; }
  QUORVEL_BENCH_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

app_ms=()
wall_ms=()
for run in $(seq 1 "$runs"); do
  home="$work/run$run"
  mkdir -p "$home/config/Quorvel" "$home/data" "$home/runtime" "$home/photos"
  chmod 700 "$home/runtime"
  printf '[General]\nsource_folder_path=%s\n' "$home/photos" > "$home/config/Quorvel/quorvel_server.conf"
  start=$(date +%s%N)
  output="$(XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/runtime" \
            QUORVEL_QUIT_AFTER_FIRST_FRAME=1 timeout 30 "$app" --port 0 2>&1 || true)"
  end=$(date +%s%N)
  reported="$(printf '%s\n' "$output" | sed -n 's/^first frame after \([0-9]*\) ms$/\1/p' | head -1)"
  [ -n "$reported" ] || { echo "run $run: no first frame reported:" >&2; echo "$output" >&2; exit 1; }
  app_ms+=("$reported")
  wall_ms+=($(( (end - start) / 1000000 )))
done

echo "runs: $runs"
echo "first frame (from main): median $(printf '%s\n' "${app_ms[@]}" | median) ms  [${app_ms[*]}]"
echo "launch to exit (wall):   median $(printf '%s\n' "${wall_ms[@]}" | median) ms  [${wall_ms[*]}]"
