#!/usr/bin/env bash
# The Debian package, built from this build folder as `./quorvel package` builds it, checked by the tools of
# the ecosystem and run: lintian (no error), desktop-file-validate and appstreamcli validate (clean),
# systemd-analyze verify on the unit as installed, apt's dry run of its installation (every dependency
# resolvable), then the packaged program unpacked and run headless on a temporary source folder through its
# command: --version and --help, status 200, a user, a patient, an uploaded photo and its thumbnail made by
# the packaged plugin. A file missing from the package fails here.
#
#   tests/package/check_package.sh BUILD_FOLDER
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
build_dir="$(cd "$1" && pwd)"
package="$("$root/packaging/make_deb.sh" "$build_dir")"
# shellcheck source=/dev/null
. "$build_dir/packaging/package.env"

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
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

echo "== $(basename "$package")"
dpkg-deb --info "$package" | sed -n '/Depends:/p'

echo "== lintian"
# Errors fail; warnings are printed (each one left is explained in the README).
lintian --fail-on error --tag-display-limit 0 "$package" || fail "lintian reports errors"

root_fs="$work/root"
dpkg-deb -x "$package" "$root_fs"

echo "== desktop entry, software centre metadata"
desktop-file-validate "$root_fs/usr/share/applications/$app_id.desktop" | tee "$work/desktop.out"
[ ! -s "$work/desktop.out" ] || fail "desktop-file-validate has remarks"
appstreamcli validate --no-net --pedantic "$root_fs/usr/share/metainfo/$app_id.metainfo.xml" ||
  fail "appstreamcli validate"

echo "== systemd unit"
# Verified in the unpacked tree (its program, its manual page), beside copies of this system's own units,
# which the unit's dependencies are.
unit_root="$work/unit-root"
dpkg-deb -x "$package" "$unit_root"
cp -a --no-clobber /lib/systemd/system/. "$unit_root/lib/systemd/system/"
if ! MANPATH="$unit_root/usr/share/man" systemd-analyze --root="$unit_root" verify \
  "$unit_root/lib/systemd/system/$package_name.service" >"$work/unit.out" 2>&1 || [ -s "$work/unit.out" ]; then
  cat "$work/unit.out"
  fail "systemd-analyze verify"
fi

echo "== apt's dry run of the installation"
apt-get install --simulate --no-install-recommends "$package" >"$work/apt.out" 2>&1 ||
  { cat "$work/apt.out"; fail "apt-get install --simulate"; }

echo "== the packaged program"
command="$root_fs/usr/bin/$package_name"
version_out="$("$command" --version)" || fail "--version exits non-zero"
[[ "$version_out" == *"$version"* ]] || fail "--version prints '$version_out', not $version"
"$command" --help | grep -q -- "--headless" || fail "--help does not list --headless"

mkdir -p "$work/photos" "$work/config" "$work/data"
XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
  "$command" --headless --source-folder "$work/photos" --port 0 2>"$work/stderr" &
pid=$!
port=""
for _ in $(seq 200); do
  port="$(sed -n 's/.* on port \([0-9]*\).*/\1/p' "$work/stderr")"
  [ -n "$port" ] && break
  sleep 0.05
done
[ -n "$port" ] || { cat "$work/stderr"; echo "FAIL: the packaged server did not start"; exit 1; }
api="http://127.0.0.1:$port/api"
[ "$(curl -s -o /dev/null -w '%{http_code}' "$api/status")" = 200 ] || fail "GET /api/status"
curl -sf -X POST "$api/users/u1" -o /dev/null || fail "user registration"
patient="$(curl -sf -H 'Content-Type: application/json' -d '{"firstName":"Jeanne","lastName":"Martin"}' \
  "$api/users/u1/patients" | sed -n 's/.*"id":"\([^"]*\)".*/\1/p')"
[ -n "$patient" ] || fail "patient creation"
photo="$root/tests/data/exif/recurser_Portrait_6.jpg"  # 1800 by 1200, turned a quarter by its EXIF
media="$(curl -sf -F "file=@$photo;type=image/jpeg;filename=cabinet.jpg" \
  "$api/users/u1/patients/$patient/medias" | sed -n 's/.*"id":"\([^"]*\)".*/\1/p')"
[ -n "$media" ] || fail "photo upload"
curl -sf -o "$work/thumb.jpg" "$api/users/u1/patients/$patient/medias/$media/thumbnail" || fail "thumbnail"
size="$(file -b "$work/thumb.jpg" | grep -o ', [0-9]*x[0-9]*' | tr -d ', ' || true)"
width="${size%x*}"
height="${size#*x}"
if [ -z "$size" ] || [ "$width" -gt 400 ] || [ "$height" -gt 400 ] || { [ "$width" -ne 400 ] && [ "$height" -ne 400 ]; }; then
  fail "the thumbnail is not a JPEG in a 400-pixel box: $(file -b "$work/thumb.jpg")"
fi
kill -TERM "$pid"
wait "$pid" || fail "the packaged server did not stop cleanly"
pid=""
log="$work/data/Quorvel/quorvel_server/logs/main.log"
grep -q "Native image plugin registered from /.*/usr/lib/$package_name/" "$log" ||
  fail "the packaged plugin was not loaded: $(grep -m1 'Native image plugin' "$log" || echo 'nothing logged')"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "the package is sound"
