#!/usr/bin/env bash
# Bulk regeneration benchmark: `quorvel_server_app --regenerate all --type both` over a source folder of
# real-size photos, side by side with the `pixmill` tool making the same outputs one photo after another.
#
#   bench/regeneration.sh [PHOTO_FOLDER]      default: ../shared/samples/photos beside the repository
#
# The source folder holds COPIES (default 76) hard links of every sample photo, spread over 8 patients
# (304 photos for the 4 samples). Four measures (MEASURES, default all: "time latency listing"):
#   time     the run's wall-clock time against the sequential pixmill loop's (thumbnail 400 px q75, then
#            preview 1920 px q90, per photo); ROUNDS rounds (default 2), alternately, medians
#   memory   the run's peak resident memory (GNU time), with time
#   latency  GET /api/status of a headless server on the same computer while a run goes on (wrk, 4
#            connections, 15 s, its latency distribution)
#   listing  GET /api/users/bench/patients while a run goes on in the server's own process, as when the run
#            is started from the window (quorvel_regeneration_bench; one client listing every 20 ms from a
#            keep-alive connection, before and during the run, bench/listing_during_regeneration.py);
#            WORK_THREADS sets its work pool's size (default: the application's)
# Targets on a 2-core computer: the run (both outputs of a photo from one decode) at most 0.38 of the
# pixmill loop's time (two one-output calls per photo); status p99 under 50 ms
# during the run; peak memory under 200 MB; the listing's p99 under 100 ms during the in-process run.
# Uses $QUORVEL_BUILD_DIR (set by ./quorvel bench) or ./build; wrk and GNU time come from ./quorvel deps --bench.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
photos="${1:-$here/../../shared/samples/photos}"
copies="${COPIES:-76}"
rounds="${ROUNDS:-2}"
build="${QUORVEL_BUILD_DIR:-$here/../build}"
app="$build/src/quorvel_server_app"
pixmill="$build/windows_plugin/pixmill"
port="${PORT:-32791}"
measures="${MEASURES:-time latency listing}"
bench_program="$build/bench/quorvel_regeneration_bench"

for tool in "$app" "$pixmill" "$bench_program"; do
  [ -x "$tool" ] || { echo "missing $tool: build the tree first (./quorvel build)" >&2; exit 2; }
done
tools=(curl python3)
[[ " $measures " == *" time "* ]] && tools+=(/usr/bin/time)
[[ " $measures " == *" latency "* ]] && tools+=(wrk)
for tool in "${tools[@]}"; do
  command -v "$tool" >/dev/null || { echo "missing $tool: ./quorvel deps --bench" >&2; exit 2; }
done
shopt -s nullglob nocaseglob
samples=("$photos"/*.jpg "$photos"/*.jpeg)
shopt -u nocaseglob
[ ${#samples[@]} -gt 0 ] || { echo "no JPEG photos in $photos" >&2; exit 2; }

work="$(mktemp -d "$here/../var/bench-regeneration.XXXXXX" 2>/dev/null || mktemp -d)"
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"

# The sample photos, copied once beside the source folder (same file system), then linked into it.
mkdir -p "$work/originals"
for photo in "${samples[@]}"; do cp "$photo" "$work/originals/"; done
source_folder="$work/source"
for patient in 0 1 2 3 4 5 6 7; do
  mkdir -p "$source_folder/user_bench/Patient $patient patient_0000000$patient-0000-4000-8000-000000000000/medias"
done
count=0
for ((copy = 0; copy < copies; copy++)); do
  for photo in "$work/originals"/*; do
    patient=$((count % 8))
    name="$(basename "${photo%.*}")_$copy.jpg"
    ln "$photo" "$source_folder/user_bench/Patient $patient patient_0000000$patient-0000-4000-8000-000000000000/medias/$name"
    count=$((count + 1))
  done
done
echo "source folder: $count photos ($copies copies of ${#samples[@]} samples), $(nproc) cores"

clear_outputs() {
  find "$source_folder" -mindepth 3 -maxdepth 3 -type d \( -name thumb -o -name preview \) -exec rm -rf {} +
  rm -rf "$work/pixmill"
}

pixmill_loop() {
  mkdir -p "$work/pixmill"
  local photo i=0
  while IFS= read -r -d '' photo; do
    "$pixmill" "$photo" "$work/pixmill/${i}_thumb.jpg" 400 75 >/dev/null
    "$pixmill" "$photo" "$work/pixmill/${i}_preview.jpg" 1920 90 >/dev/null
    i=$((i + 1))
  done < <(find "$source_folder" -path '*/medias/*.jpg' -print0)
}

now_ms() { date +%s%3N; }

median() { sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

measuring() { [[ " $measures " == *" $1 "* ]]; }

# ---- time and memory
if measuring time; then
  run_times=()
  loop_times=()
  peak_kb=0
  for ((round = 0; round < rounds; round++)); do
    clear_outputs
    start=$(now_ms)
    /usr/bin/time -f '%M' -o "$work/time.txt" \
      "$app" --regenerate all --type both --source-folder "$source_folder" > "$work/run.txt"
    run_times+=($(( $(now_ms) - start )))
    tail -1 "$work/run.txt" | grep -q "Done: $count/$count photos processed, 0 failed" ||
      { echo "the run did not process every photo:"; cat "$work/run.txt"; exit 1; }
    kb=$(cat "$work/time.txt"); [ "$kb" -gt "$peak_kb" ] && peak_kb=$kb

    clear_outputs
    start=$(now_ms)
    pixmill_loop
    loop_times+=($(( $(now_ms) - start )))
  done
  run_ms=$(printf '%s\n' "${run_times[@]}" | median)
  loop_ms=$(printf '%s\n' "${loop_times[@]}" | median)
  echo "time:    run ${run_ms} ms (${run_times[*]}), pixmill loop ${loop_ms} ms (${loop_times[*]}):" \
       "$(awk -v a="$run_ms" -v b="$loop_ms" 'BEGIN { printf "%.2f", a / b }') of the loop (target <= 0.38)"
  echo "memory:  peak $((peak_kb / 1024)) MB (target < 200)"
fi

# ---- status latency during a run
if measuring latency; then
  "$app" --headless --source-folder "$source_folder" --port "$port" 2>/dev/null &
  server_pid=$!
  for _ in $(seq 100); do
    curl -fs "http://127.0.0.1:$port/api/status" >/dev/null 2>&1 && break
    sleep 0.1
  done
  clear_outputs
  "$app" --regenerate all --type both --source-folder "$source_folder" > "$work/run.txt" &
  run_pid=$!
  sleep 1
  wrk -t1 -c4 -d15s --latency "http://127.0.0.1:$port/api/status" > "$work/wrk.txt"
  still_running=no
  kill -0 "$run_pid" 2>/dev/null && still_running=yes
  wait "$run_pid"
  p99=$(awk '$1 == "99%" { print $2 }' "$work/wrk.txt")
  p50=$(awk '$1 == "50%" { print $2 }' "$work/wrk.txt")
  rate=$(awk '/Requests\/sec/ { print $2 }' "$work/wrk.txt")
  echo "latency: GET /api/status during the run: p50 $p50, p99 $p99 (target < 50ms), $rate req/s;" \
       "run still going at the end of the measure: $still_running"
  kill "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  server_pid=""
fi

# ---- patient listing during a run in the server's own process
if measuring listing; then
  clear_outputs
  echo "listing: GET /api/users/bench/patients, in-process run of thumbnails and previews ($(nproc) cores):"
  python3 "$here/listing_during_regeneration.py" "$bench_program" "$source_folder" "$port" "$(dirname "$app")" \
    bench ${WORK_THREADS:-} | sed 's/^/  /'
  echo "  (target: p99 under 100 ms during the run)"
fi
