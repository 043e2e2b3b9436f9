#!/usr/bin/env bash
# A photo, an edited version and a patient folder answered as stored survive a power cut: the server is
# traced (strace) while a device creates a patient (its names are written into the new folder), uploads a
# photo and its edit, and renames the patient (the names written again, then the folder renamed): every
# rename into place must be followed by a flush (fsync) of the folder that holds the new name.
#
#   tests/scripts/durable_writes.sh SERVER_APP [PHOTO]
set -euo pipefail

app="$1"
photo="${2:-$(dirname "$0")/../data/exif/mei_Samsung_GT-I9000.jpg}"
command -v strace >/dev/null || { echo "strace is not installed"; exit 77; }

work="$(mktemp -d)"
trap 'pkill -KILL -P "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/photos" "$work/config" "$work/data"
XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
  strace -f -qq -y -e trace=rename,renameat,renameat2,fsync,fdatasync -o "$work/trace" \
  "$app" --headless --source-folder "$work/photos" --port 0 2>"$work/stderr" &
pid=$!
for _ in $(seq 100); do
  port="$(sed -n 's/.* on port \([0-9]*\).*/\1/p' "$work/stderr")"
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "the server did not start:"; cat "$work/stderr"; exit 1; }

api="http://127.0.0.1:$port/api/users/u1"
curl -sf -X POST "$api" >/dev/null
patient="$(curl -sf -X POST -H 'Content-Type: application/json' -d '{"firstName":"Jean","lastName":"Dupont"}' \
  "$api/patients" | sed 's/.*"id":"\([^"]*\)".*/\1/')"
media="$(curl -sf -F "file=@$photo;type=image/jpeg;filename=IMG_1.jpg" "$api/patients/$patient/medias" |
  sed 's/.*"id":"\([^"]*\)".*/\1/')"
curl -sf -X PUT -F "file=@$photo;type=image/jpeg;filename=edit.jpg" \
  "$api/patients/$patient/medias/$media/edited" >/dev/null
curl -sf -X PUT -H 'Content-Type: application/json' -d '{"firstName":"Jean","lastName":"Martin"}' \
  "$api/patients/$patient" >/dev/null
# The server itself is stopped (strace would only detach from it); strace ends with it.
pkill -TERM -P "$pid" || true
wait "$pid" || true

# Each of these names, once given by a rename, must be followed by an fsync of its folder.
user="$work/photos/user_u1"
expected=(
  "$user/Jean Dupont patient_$patient/_patient_info.json"
  "$user/Jean Dupont patient_$patient/medias/$media"
  "$user/Jean Dupont patient_$patient/edited/$media"
  "$user/Jean Martin patient_$patient"
)
status=0
for target in "${expected[@]}"; do
  folder="$(dirname "$target")"
  # The line number of the rename to the target, then of the first fsync of its folder after it.
  renamed="$(grep -n -F "\"$target\"" "$work/trace" | grep -E 'rename(at2?)?\(' | head -n1 | cut -d: -f1 || true)"
  if [ -z "$renamed" ]; then
    echo "no rename to $target"; status=1; continue
  fi
  synced="$(tail -n "+$renamed" "$work/trace" | grep -n -F "fsync(" | grep -F "<$folder>) = 0" | head -n1 | cut -d: -f1 || true)"
  if [ -z "$synced" ]; then
    echo "$target: its folder is not flushed after the rename"; status=1
  else
    echo "ok: $target"
  fi
done
# The patient folder's creation is flushed in the user folder.
grep -F "fsync(" "$work/trace" | grep -qF "<$user>) = 0" || { echo "the user folder is never flushed"; status=1; }
[ "$status" -eq 0 ] || { echo "--- trace"; cat "$work/trace"; }
exit "$status"
