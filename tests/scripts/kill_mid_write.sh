#!/usr/bin/env bash
# The server killed (SIGKILL) at random moments while devices upload photos and edited versions and
# rename a patient, then started again on the same folder, many times over. After each restart:
#   - no file under a real name is torn: every stored photo and edited version is byte for byte one that
#     was sent, every thumbnail and preview is a whole JPEG;
#   - every photo answered 200 before the kill is there and served whole;
#   - the temporary files of the killed process are removed at start (and logged), and none is ever
#     listed.
#
#   tests/scripts/kill_mid_write.sh SERVER_APP [ROUNDS]
set -euo pipefail

app="$1"
rounds="${2:-12}"
data="$(cd "$(dirname "$0")/../data/exif" && pwd)"
photos=("$data/mei_Noritsu_Koki_QSS.jpg" "$data/mei_Blackberry_Z10.jpg" "$data/exifsamples_canon_hdr_NO.jpg"
        "$data/recurser_Portrait_6.jpg" "$data/mei_Samsung_GT-I9000.jpg")

work="$(mktemp -d)"
pid=""
cleanup() {
  local status=$?
  [ -z "$pid" ] || kill -KILL "$pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
mkdir -p "$work/photos" "$work/config" "$work/data" "$work/answers"
log="$work/data/Quorvel/quorvel_server/logs/main.log"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

start_server() {
  : > "$work/stderr"
  XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
    "$app" --headless --source-folder "$work/photos" --port 0 2>"$work/stderr" &
  pid=$!
  port=""
  for _ in $(seq 100); do
    port="$(sed -n 's/.* on port \([0-9]*\).*/\1/p' "$work/stderr")"
    [ -n "$port" ] && break
    sleep 0.05
  done
  [ -n "$port" ] || { cat "$work/stderr"; echo "the server did not start"; exit 1; }
  api="http://127.0.0.1:$port/api/users/u1"
}

# A device: uploads one photo after another (each under a new name), edits some, and records every
# answer: "name answer.json" for uploads.
device() {
  local n="$1" i=0
  while :; do
    local photo="${photos[$(( (n + i) % ${#photos[@]} ))]}" name="d${n}_r${round}_$i"
    echo "$photo" > "$work/answers/$name.sent"
    if curl -s -m 10 -o "$work/answers/$name.json" -w '%{http_code}' \
         -F "file=@$photo;type=image/jpeg;filename=$name.jpg" "$api/patients/$patient/medias" \
         > "$work/answers/$name.code" 2>/dev/null; then
      local id
      id="$(sed -n 's/.*"id":"\([^"]*\)".*/\1/p' "$work/answers/$name.json")"
      if [ -n "$id" ] && (( i % 3 == 0 )); then
        local edit="${photos[$(( (n + i + 1) % ${#photos[@]} ))]}"
        curl -s -m 10 -o /dev/null -X PUT -F "file=@$edit;type=image/jpeg;filename=e.jpg" \
          "$api/patients/$patient/medias/$id/edited" 2>/dev/null || true
      fi
    fi
    i=$((i + 1))
  done
}

renamer() {
  local i=0
  while :; do
    curl -s -m 10 -o /dev/null -X PUT -H 'Content-Type: application/json' \
      -d "{\"firstName\":\"Jean\",\"lastName\":\"Nom$i\"}" "$api/patients/$patient" 2>/dev/null || true
    i=$((i + 1))
    sleep 0.05
  done
}

is_sent_photo() {  # FILE: true when its bytes are those of one of the photos
  local file="$1" photo
  for photo in "${photos[@]}"; do
    cmp -s "$file" "$photo" && return 0
  done
  return 1
}

is_whole_jpeg() {  # starts with SOI and ends with EOI
  [ "$(head -c 2 "$1" | od -An -tx1 | tr -d ' ')" = "ffd8" ] &&
    [ "$(tail -c 2 "$1" | od -An -tx1 | tr -d ' ')" = "ffd9" ]
}

start_server
curl -sf -X POST "$api" >/dev/null
patient="$(curl -sf -X POST -H 'Content-Type: application/json' -d '{"firstName":"Jean","lastName":"Dupont"}' \
  "$api/patients" | sed 's/.*"id":"\([^"]*\)".*/\1/')"

for (( round = 0; round < rounds; round++ )); do
  helpers=()
  for n in 0 1 2; do device "$n" & helpers+=($!); done
  renamer & helpers+=($!)
  sleep "0.$(( RANDOM % 9 + 1 ))$(( RANDOM % 10 ))"
  kill -KILL "$pid"
  wait "$pid" 2>/dev/null || true
  kill "${helpers[@]}" 2>/dev/null || true
  wait "${helpers[@]}" 2>/dev/null || true

  start_server
  # The leftovers of the killed process go at start, in the background.
  for _ in $(seq 100); do
    leftover="$(find "$work/photos" -name '.*.tmp' | head -n1)"
    [ -z "$leftover" ] && break
    sleep 0.05
  done
  [ -z "$leftover" ] || fail "round $round: a temporary file stays after the restart: $leftover"

  folder="$(find "$work/photos/user_u1" -maxdepth 1 -name "* patient_$patient" | head -n1)"
  [ "$(find "$work/photos/user_u1" -maxdepth 1 -name "*patient_$patient" | wc -l)" -eq 1 ] ||
    fail "round $round: the patient has more than one folder"
  while IFS= read -r -d '' file; do
    is_sent_photo "$file" || fail "round $round: torn photo or edit $file"
  done < <(find "$folder/medias" "$folder/edited" -type f -print0 2>/dev/null)
  while IFS= read -r -d '' file; do
    is_whole_jpeg "$file" || fail "round $round: torn thumbnail or preview $file"
  done < <(find "$folder/thumb" "$folder/preview" -type f -print0 2>/dev/null)
  listing="$(curl -sf "$api/patients/$patient/medias")"
  case "$listing" in *.tmp*) fail "round $round: a temporary file is listed";; esac
  for code_file in "$work"/answers/*_r"${round}"_*.code; do
    [ -e "$code_file" ] || continue
    [ "$(cat "$code_file")" = 200 ] || continue
    name="${code_file%.code}"
    id="$(sed -n 's/.*"id":"\([^"]*\)".*/\1/p' "$name.json")"
    curl -sf -o "$work/raw" "$api/patients/$patient/medias/$id/raw" ||
      { fail "round $round: $id was answered 200 but is not served"; continue; }
    cmp -s "$work/raw" "$(cat "$name.sent")" || fail "round $round: $id is not what was sent"
  done
done

kill "$pid"
wait "$pid" || true
pid=""
removed="$(grep -c 'LeftoverTemporaryFiles: Removed' "$log" || true)"
stored="$(find "$work/photos" -path '*/medias/*' -type f | wc -l)"
echo "$rounds kills; $stored photos stored; ${removed:-0} leftover temporary files removed at start (logged)"
[ "$failures" -eq 0 ]
