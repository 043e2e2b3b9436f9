#!/usr/bin/env bash
# The pairing QR code that the screenshot tool renders reads as a phone reads it: the product's port.
#   check_qr_port.sh SCREENSHOT_TOOL ZBARIMG
# The tool's server listens on port 32768: in a network namespace of its own when the system allows one,
# so that a server running on this computer does not stand in the way.
set -euo pipefail

tool="$1"
zbarimg="$2"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

isolated=()
if unshare -rn true 2>/dev/null; then
  isolated=(unshare -rn)
fi
QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "${isolated[@]}" "$tool" "$out" qr-dialog
payload="$("$zbarimg" --raw -q "$out/qr-dialog.png")"
expected='{"ips":["192.168.1.20","10.0.0.7"],"port":32768}'
if [ "$payload" != "$expected" ]; then
  echo "the QR code reads $payload, not $expected" >&2
  exit 1
fi
echo "the QR code reads $payload"
