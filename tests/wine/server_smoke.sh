#!/usr/bin/env bash
# server_smoke.sh PREFIX SERVER_EXE MAKE_TEST_PHOTO_EXE SEND_CONSOLE_EVENT_EXE: quorvel_server.exe under
# headless Wine, driven as a device would drive it. It serves a source folder without a window (its path, given on the command line, has accents), a
# user and a patient with an accented name are created (the folder's name is checked in UTF-8 from the
# Linux side, as Windows' own UTF-16 name), a 12 MP photo (4000 x 3000, written by make_test_photo) is
# uploaded and its thumbnail fetched (400 x 300; Wine's JPEG decoder reads no EXIF orientation, so the
# photo is upright already). The same for a patient whose long name takes the paths of its photos past 260
# characters. Then Ctrl+C (SIGINT, which Wine gives the program as the console's Ctrl+C) stops it: exit
# code 0, the server's stop logged; and so do Ctrl+Break and closing the console, in two more runs
# (send_console_event delivers them as the console host would).
set -euo pipefail

prefix="$1"
server="$2"
make_test_photo="$3"
send_console_event="$4"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

work="$(mktemp -d)"
pid=""
cleanup() {
  if [ -n "$pid" ]; then
    # The time limit passes the signal on to Wine; a program still there after it is killed.
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
    pkill -KILL -f "quorvel_server.exe.*${work##*/}" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
# A practice's folder, deep and named in French.
photos="$work/Cabinet dentaire du Docteur Lefèvre/Photographies des patients (sauvegardées chaque soir)"
mkdir -p "$photos"
fail() { echo "FAIL: $*"; [ ! -f "$work/stderr" ] || sed 's/^/  server: /' "$work/stderr"; exit 1; }

photo="$work/photo.jpg"
"$here/run_under_wine.sh" "$prefix" "$make_test_photo" "Z:${photo//\//\\}" 4000 3000 1 ||
  fail "cannot write the test photo"

# The source folder as Windows names it under Wine (the Linux root is drive Z:).
source_folder="Z:${photos//\//\\}"
log="$prefix/drive_c/users/$(id -un)/AppData/Local/Quorvel/quorvel_server/logs/main.log"
stops_logged() {
  if [ -f "$log" ]; then grep -c "ApiServerService: Server stopped" "$log" || true; else echo 0; fi
}

# Starts the server on the source folder; sets pid (of its Wine process, from here), windows_pid (the
# program's own, from the record in its lock file) and port.
start_server() {
  "$here/run_under_wine.sh" "$prefix" "$server" --headless --source-folder "$source_folder" --port 0 \
    2>"$work/stderr" &
  pid=$!
  port=""
  for _ in $(seq 600); do
    port="$(sed -n 's/.* on port \([0-9]*\).*/\1/p' "$work/stderr")"
    [ -n "$port" ] && break
    kill -0 "$pid" 2>/dev/null || fail "the server ended before serving"
    sleep 0.1
  done
  [ -n "$port" ] || fail "the server did not start within a minute"
  windows_pid="$(sed -n 's/.*"pid":\([0-9]*\).*/\1/p' "$photos/.quorvel.lock")"
  [ -n "$windows_pid" ] || fail "no process id in the lock file: $(cat "$photos/.quorvel.lock")"
}

# Stops the server with the given command and checks the clean stop: exit code 0, its stop logged.
stop_server_with() {
  local what="$1"
  shift
  local before status=0
  before="$(stops_logged)"
  "$@" || fail "cannot send $what"
  wait "$pid" || status=$?
  pid=""
  [ "$status" -eq 0 ] || fail "exit code $status after $what"
  [ "$(stops_logged)" -gt "$before" ] || fail "the server's stop after $what is not in its log"
}

start_server
api="http://127.0.0.1:$port/api/users/u1"

curl -sf -X POST "$api" >/dev/null || fail "POST user"

# Creates a patient, checks its folder, uploads the photo and checks its thumbnail.
serve_photo_of() {
  local first="$1" last="$2" folder_names="$3"
  patient="$(curl -sf -X POST -H 'Content-Type: application/json' \
    -d "{\"firstName\":\"$first\",\"lastName\":\"$last\"}" "$api/patients" | sed -n 's/.*"id":"\([^"]*\)".*/\1/p')"
  [ -n "$patient" ] || fail "POST patient $last"
  local folder="$photos/user_u1/$folder_names patient_$patient"
  [ -d "$folder" ] || fail "no folder \"$folder_names patient_$patient\": $(ls "$photos/user_u1")"
  media="$(curl -sf -F "file=@$photo;type=image/jpeg;filename=smoke.jpg" "$api/patients/$patient/medias" |
    sed -n 's/.*"id":"\([^"]*\)".*/\1/p')"
  [ -n "$media" ] || fail "upload for $last"
  curl -sf -o "$work/thumbnail.jpg" "$api/patients/$patient/medias/$media/thumbnail" || fail "GET thumbnail"
  local size
  size="$(file -b "$work/thumbnail.jpg" | grep -o '[0-9]*x[0-9]*' | tail -1)"
  [ "$size" = "400x300" ] || fail "thumbnail of $size, not 400x300: $(file -b "$work/thumbnail.jpg")"
  [ -f "$folder/preview/${media%.*}_preview.jpg" ] || fail "no preview in $folder: $(ls -R "$folder")"
}
serve_photo_of "Éloïse" "Nuñez" "Éloïse Nuñez"
# 150 "é" (300 bytes): the folder's name keeps the 105 that fit in 255 bytes with " patient_{id}", and
# its photos' paths, seen from Windows, pass 260 characters.
serve_photo_of "$(printf 'é%.0s' $(seq 150))" "Long" "$(printf 'é%.0s' $(seq 105))"

stop_server_with "Ctrl+C" kill -INT "$pid"
# Ctrl+Break and closing the console, delivered as the console host delivers them.
start_server
stop_server_with "Ctrl+Break" "$here/run_under_wine.sh" "$prefix" "$send_console_event" "$windows_pid" 1
start_server
stop_server_with "the console's closing" "$here/run_under_wine.sh" "$prefix" "$send_console_event" "$windows_pid" 2
echo "served a user, patients, 12 MP photos and their 400x300 thumbnails; stopped cleanly on Ctrl+C, Ctrl+Break" \
  "and the console's closing"
