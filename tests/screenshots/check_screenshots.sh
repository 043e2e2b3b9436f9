#!/usr/bin/env bash
# The pictures that the README and the software centre's metadata show are still rendered by the screenshots
# tool, under the same names and sizes, and the pairing QR code among them reads as a phone reads it: the
# product's port.
#   check_screenshots.sh SCREENSHOT_TOOL ZBARIMG SOURCE_DIR
# The tool's server listens on port 32768: in a network namespace of its own when the system allows one,
# so that a server running on this computer does not stand in the way.
set -euo pipefail

tool="$1"
zbarimg="$2"
source_dir="$3"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

# Every picture of docs/screenshots/ named by the README or by the metadata (as @QUORVEL_SCREENSHOTS_URL@/NAME).
mapfile -t names < <(grep -ohE '(docs/screenshots|@QUORVEL_SCREENSHOTS_URL@)/[A-Za-z0-9_-]+\.png' \
                       "$source_dir/README.md" "$source_dir/packaging/deb/fr.quorvel.serveur.metainfo.xml.in" |
                     sed -E 's|.*/||; s|\.png$||' | sort -u)
if [ ${#names[@]} -eq 0 ]; then
  echo "no picture of docs/screenshots/ found in the README" >&2
  exit 1
fi

isolated=()
if unshare -rn true 2>/dev/null; then
  isolated=(unshare -rn)
fi
# Qt Quick's per-thread picture stores are freed after the leak check of a sanitized build: full stacks let
# the suppressions of the test support recognise them.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=0"
QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "${isolated[@]}" "$tool" "$out" "${names[@]}"

# Width and height of a PNG file, from its header.
png_size() {
  od -An -tu1 -j16 -N8 "$1" |
    awk '{ printf "%dx%d\n", $1*16777216 + $2*65536 + $3*256 + $4, $5*16777216 + $6*65536 + $7*256 + $8 }'
}

failed=0
for name in "${names[@]}"; do
  committed="$source_dir/docs/screenshots/$name.png"
  rendered="$out/$name.png"
  if [ ! -f "$committed" ]; then
    echo "$name.png is shown but not in docs/screenshots/" >&2
    failed=1
  elif [ ! -f "$rendered" ]; then
    echo "$name.png is shown but the screenshots tool no longer renders it" >&2
    failed=1
  elif [ "$(png_size "$committed")" != "$(png_size "$rendered")" ]; then
    echo "$name.png is $(png_size "$committed") in docs/screenshots/ but rendered $(png_size "$rendered")" >&2
    failed=1
  fi
done
for committed in "$source_dir"/docs/screenshots/*.png; do
  name="$(basename "$committed" .png)"
  if ! printf '%s\n' "${names[@]}" | grep -qxF "$name"; then
    echo "docs/screenshots/$name.png is shown nowhere" >&2
    failed=1
  fi
done

payload="$("$zbarimg" --raw -q "$out/qr-dialog.png")"
expected='{"ips":["192.168.1.20","10.0.0.7"],"port":32768}'
if [ "$payload" != "$expected" ]; then
  echo "the QR code reads $payload, not $expected" >&2
  failed=1
fi
[ $failed -eq 0 ] && echo "${#names[@]} pictures rendered as shown; the QR code reads $payload"
exit $failed
