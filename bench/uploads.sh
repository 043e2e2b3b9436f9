#!/usr/bin/env bash
# Photo upload and photo serving benchmark, against the headless server on port 32768.
#
#   bench/uploads.sh
#
# (a) One 12 MP phone photo uploaded end to end, one upload after another: POST until the 200 answer, by
#     which time the photo is stored and synced and its thumbnail and preview are written. Side by side,
#     rounds alternated: vipsthumbnail making the same two outputs from the same photo (one command per
#     output, as by hand), and the `pixmill` tool making them from one decode (one command for both
#     outputs) plus the photo written and flushed. Target: at most 0.28 of vipsthumbnail's time.
# (b) 20 concurrent uploads of distinct 200 MB files (photos padded after their end): every one stored byte
#     for byte, peak memory of the server (VmHWM, reset before the burst) under 250 MB: bodies are streamed
#     to disk as they arrive, never held in memory.
# (c) GET of a 60 KB thumbnail and of a 4 MB stored photo with wrk, 4 and 32 connections, for a user with
#     200 patients; side by side with nginx serving the same files from disk (its own configuration on a
#     free port), and GET /api/status beside nginx giving the same answer from its configuration. Target: at least
#     0.8 of nginx's rate everywhere, no errors.
#
# Medians of ROUNDS runs (default 7) for (a); DURATION seconds per wrk run (default 10) for (c).
# Uses $QUORVEL_BUILD_DIR (set by ./quorvel bench) or ./build; the photos come from
# ../shared/samples/photos beside the repository. Needs curl, wrk, nginx (nginx-light) and vips
# (libvips-tools): ./quorvel deps --bench.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
photos="$(dirname "$0")/../../shared/samples/photos"
build="${QUORVEL_BUILD_DIR:-$here/../build}"
rounds="${ROUNDS:-7}"
duration="${DURATION:-10}"
app="$build/src/quorvel_server_app"
pixmill="$build/windows_plugin/pixmill"
port=32768
api="http://127.0.0.1:$port/api"

for tool in "$app" "$pixmill"; do
  [ -x "$tool" ] || { echo "missing $tool: build the tree first (./quorvel build)" >&2; exit 2; }
done
for tool in curl wrk nginx vips; do
  command -v "$tool" >/dev/null || { echo "missing $tool: ./quorvel deps --bench" >&2; exit 2; }
done
photo12="$photos/p08_friends_4032x3024_o6.jpg"   # 12 MP phone portrait, 3.2 MB
photo24="$photos/p05_kleiber_6000x4000.jpg"      # 24 MP, the base of the 10 MB photos
for photo in "$photo12" "$photo24"; do
  [ -f "$photo" ] || { echo "missing $photo" >&2; exit 2; }
done
if curl -s -o /dev/null "$api/status"; then
  echo "port $port is taken: stop the running server first" >&2
  exit 2
fi

work="$(mktemp -d)"
server_pid=""
nginx_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# shellcheck source=bench/bench_server.sh
source "$here/bench_server.sh"

# ---- The server, on its own source folder, logs and settings.
start_bench_server
medias_url="$api/users/bench/patients/$patient_id/medias"
patient_folder="$work/source/user_bench/Bench Target patient_$patient_id"

# upload FILE NAME: prints "http_code milliseconds" and leaves the answer in $work/answer.json.
upload() {
  curl -s -o "$work/answer.json" -H 'Expect:' -w '%{http_code} %{time_total}\n' \
    -F "file=@$1;type=image/jpeg;filename=$2" "$medias_url" | awk '{ printf "%s %.1f\n", $1, $2 * 1000 }'
}

# ---- (a) One photo end to end, against vipsthumbnail and pixmill making the same files.
echo "(a) one 12 MP photo ($(basename "$photo12"), $(stat -c %s "$photo12") bytes), $rounds rounds"
mkdir -p "$work/pixmill" "$work/vips"
vips_run() {
  local start end
  start=$(now_ms)
  vipsthumbnail "$photo12" -s '400x400>' -o "$work/vips/thumb.jpg[Q=75,strip,subsample-mode=on]"
  vipsthumbnail "$photo12" -s '1920x1920>' -o "$work/vips/preview.jpg[Q=90,strip,subsample-mode=on]"
  end=$(now_ms)
  echo $(( end - start ))
}
pixmill_run() {
  local start end
  start=$(now_ms)
  dd if="$photo12" of="$work/pixmill/photo.jpg" bs=4M conv=fsync status=none
  "$pixmill" "$photo12" "$work/pixmill/thumb.jpg" 400 75 "$work/pixmill/preview.jpg" 1920 90 >/dev/null
  end=$(now_ms)
  echo $(( end - start ))
}
: > "$work/a.server"
: > "$work/a.pixmill"
: > "$work/a.vips"
upload "$photo12" "warmup.jpg" >/dev/null
pixmill_run >/dev/null
vips_run >/dev/null
for (( round = 0; round < rounds; round++ )); do
  if (( round % 2 == 0 )); then vips_run >> "$work/a.vips"; pixmill_run >> "$work/a.pixmill"; fi
  read -r code ms < <(upload "$photo12" "bench_a_$round.jpg")
  [ "$code" = 200 ] || { echo "upload answered $code: $(cat "$work/answer.json")" >&2; exit 1; }
  id="$(json_field id < "$work/answer.json")"
  stem="${id%.*}"
  for derived in "thumb/${stem}_thumb.jpg" "preview/${stem}_preview.jpg"; do
    [ -s "$patient_folder/$derived" ] || { echo "missing $derived after the upload answered" >&2; exit 1; }
  done
  echo "$ms" >> "$work/a.server"
  if (( round % 2 == 1 )); then pixmill_run >> "$work/a.pixmill"; vips_run >> "$work/a.vips"; fi
done
a_server=$(median < "$work/a.server")
a_pixmill=$(median < "$work/a.pixmill")
a_vips=$(median < "$work/a.vips")
a_ratio=$(awk -v a="$a_server" -v b="$a_vips" 'BEGIN { printf "%.2f", a / b }')
printf '    server upload %s ms, vipsthumbnail pair %s ms: %s (target <= 0.28): %s; pixmill pair and photo %s ms\n' \
  "$a_server" "$a_vips" "$a_ratio" "$(verdict "$a_ratio <= 0.28")" "$a_pixmill"

# ---- (b) 20 concurrent uploads of distinct 200 MB files.
echo "(b) 20 concurrent uploads of distinct 200 MB files"
mkdir -p "$work/big"
for i in $(seq 0 19); do  # each a different crop of the 24 MP photo, padded with zeros after its end
  vips crop "$photo24" "$work/big/big_$i.jpg[Q=97]" "$i" 0 5980 4000
  truncate -s 200M "$work/big/big_$i.jpg"
done
big_mb=$(du -cb "$work/big"/*.jpg | tail -1 | awk '{ printf "%.1f", $1 / 20 / 1048576 }')
echo 5 > "/proc/$server_pid/clear_refs"  # resets the peak resident size
start=$(now_ms)
clients=()
for i in $(seq 0 19); do
  curl -s -o "$work/big/answer_$i.json" -H 'Expect:' -w '%{http_code}' \
    -F "file=@$work/big/big_$i.jpg;type=image/jpeg;filename=bench_b_$i.jpg" "$medias_url" > "$work/big/code_$i" &
  clients+=($!)
done
wait "${clients[@]}" || true
end=$(now_ms)
peak_kb=$(awk '/VmHWM/ { print $2 }' "/proc/$server_pid/status")
stored=0
for i in $(seq 0 19); do
  code="$(cat "$work/big/code_$i")"
  id="$(json_field id < "$work/big/answer_$i.json")"
  if [ "$code" = 200 ] && cmp -s "$work/big/big_$i.jpg" "$patient_folder/medias/$id"; then
    stored=$(( stored + 1 ))
  else
    echo "    upload $i: answer $code, $(cat "$work/big/answer_$i.json")" >&2
  fi
done
peak_mb=$(( peak_kb / 1024 ))
printf '    %s MB each, all answered in %s ms; stored byte for byte: %s of 20: %s\n' "$big_mb" $(( end - start )) \
  "$stored" "$(verdict "$stored == 20")"
printf '    server peak memory %s MB (target < 250): %s\n' "$peak_mb" "$(verdict "$peak_mb < 250")"
rm -f "$patient_folder"/medias/bench_b_* "$work"/big/big_*.jpg

# ---- (c) Serving a thumbnail and a stored photo, against nginx serving the same files.
echo "(c) GET with wrk for a user with 200 patients, ${duration} s per run"
for i in $(seq 2 200); do
  curl -sf -o /dev/null -H 'Content-Type: application/json' \
    -d "{\"firstName\":\"Patient\",\"lastName\":\"$i\"}" "$api/users/bench/patients"
done
# A 4 MiB stored photo: the 12 MP photo with zeros after its end (what decoders ignore).
cp "$photo12" "$work/raw4mb.jpg"
truncate -s 4194304 "$work/raw4mb.jpg"
read -r code _ < <(upload "$work/raw4mb.jpg" "bench_c_raw.jpg")
[ "$code" = 200 ] || { echo "upload answered $code" >&2; exit 1; }
raw_id="$(json_field id < "$work/answer.json")"
# A 60 KiB thumbnail: the thumbnail of an uploaded photo, padded after its end, put in place atomically.
thumb_id="bench_a_0_$(sed -n 's/^bench_a_0_\([0-9]*\)\.jpg$/\1/p' < <(ls "$patient_folder/medias")).jpg"
thumb_file="$patient_folder/thumb/${thumb_id%.*}_thumb.jpg"
if [ "$(stat -c %s "$thumb_file")" -lt 61440 ]; then
  cp "$thumb_file" "$patient_folder/thumb/.pad.tmp"
  truncate -s 61440 "$patient_folder/thumb/.pad.tmp"
  mv "$patient_folder/thumb/.pad.tmp" "$thumb_file"
fi

nginx_port=""
for candidate in $(shuf -i 20000-60000 -n 50); do
  if ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then nginx_port=$candidate; break; fi
done
[ -n "$nginx_port" ] || { echo "no free port for nginx" >&2; exit 1; }
mkdir -p "$work/nginx/tmp"
{
  [ "$(id -u)" -eq 0 ] && echo "user root root;"
  cat <<EOF
worker_processes auto;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 1000000;
  client_body_temp_path $work/nginx/tmp;
  proxy_temp_path $work/nginx/tmp;
  fastcgi_temp_path $work/nginx/tmp;
  uwsgi_temp_path $work/nginx/tmp;
  scgi_temp_path $work/nginx/tmp;
  default_type application/octet-stream;
  server {
    listen 127.0.0.1:$nginx_port;
    root $work/source;
    location = /api/status { default_type application/json; return 200 '{"status":"ok"}'; }
  }
}
EOF
} > "$work/nginx/nginx.conf"
nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" -e "$work/nginx/error.log" 2>"$work/nginx/start.log" &
nginx_pid=$!
folder_url="user_bench/Bench%20Target%20patient_$patient_id"
for _ in $(seq 1 50); do
  curl -s -o /dev/null "http://127.0.0.1:$nginx_port/" && break
  sleep 0.1
done

ours_thumb="$medias_url/$thumb_id/thumbnail"
ours_raw="$medias_url/$raw_id/raw"
nginx_thumb="http://127.0.0.1:$nginx_port/$folder_url/thumb/${thumb_id%.*}_thumb.jpg"
nginx_raw="http://127.0.0.1:$nginx_port/$folder_url/medias/$raw_id"
ours_status="$api/status"
nginx_status="http://127.0.0.1:$nginx_port/api/status"
for url in "$ours_thumb" "$nginx_thumb" "$ours_raw" "$nginx_raw" "$ours_status" "$nginx_status"; do
  curl -sf -o /dev/null "$url" || { echo "cannot GET $url" >&2; exit 1; }
done

# run_wrk URL CONNECTIONS: prints "requests_per_second errors".
run_wrk() {
  wrk -t2 -c"$2" -d"${duration}s" "$1" | awk '
    /Requests\/sec/ { rate = $2 }
    /Non-2xx/ { errors += $NF }
    /Socket errors/ { gsub(",", ""); errors += $4 + $6 + $8 + $10 }
    END { printf "%d %d\n", rate, errors }'
}
worst=999
all_clean=1
printf '    %-10s %5s %12s %12s %7s %s\n' file conns "quorvel/s" "nginx/s" ratio errors
for kind in thumbnail raw status; do
  case "$kind" in
    thumbnail) ours="$ours_thumb" theirs="$nginx_thumb" ;;
    raw) ours="$ours_raw" theirs="$nginx_raw" ;;
    status) ours="$ours_status" theirs="$nginx_status" ;;
  esac
  for connections in 4 32; do
    wrk -t2 -c"$connections" -d1s "$ours" >/dev/null   # warm-up
    wrk -t2 -c"$connections" -d1s "$theirs" >/dev/null
    read -r our_rate our_errors < <(run_wrk "$ours" "$connections")
    read -r their_rate their_errors < <(run_wrk "$theirs" "$connections")
    ratio=$(awk -v a="$our_rate" -v b="$their_rate" 'BEGIN { printf "%.2f", a / b }')
    worst=$(awk -v a="$worst" -v b="$ratio" 'BEGIN { print (b < a) ? b : a }')
    [ "$our_errors" -eq 0 ] || all_clean=0
    printf '    %-10s %5s %12s %12s %7s %s/%s\n' "$kind" "$connections" "$our_rate" "$their_rate" "$ratio" \
      "$our_errors" "$their_errors"
  done
done
printf '    lowest ratio %s (target >= 0.8): %s; errors of the server: %s\n' "$worst" \
  "$(verdict "$worst >= 0.8")" "$( [ "$all_clean" = 1 ] && echo none || echo SOME)"
echo "    thumbnail $(stat -c %s "$thumb_file") bytes, stored photo $(stat -c %s "$patient_folder/medias/$raw_id") bytes"
echo "machine load while measuring: $(cut -d' ' -f1-3 /proc/loadavg)"
