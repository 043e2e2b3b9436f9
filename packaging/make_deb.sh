#!/usr/bin/env bash
# Builds the Debian package from a build folder that holds a complete build of the tree (nothing is built
# again): BUILD/quorvel-serveur_<version>_amd64.deb. The files are those that `cmake --install` puts in
# place (packaging/CMakeLists.txt), with the debug information stripped; the dependencies are computed:
# the shared libraries of the program and its plugin (dpkg-shlibdeps), and the QML modules that the
# window imports, with the modules they import in turn (qmlimportscanner), each with its Debian package.
#
#   packaging/make_deb.sh BUILD
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="$(cd "${1:?usage: make_deb.sh BUILD_FOLDER}" && pwd)"
# shellcheck source=/dev/null
. "$build_dir/packaging/package.env"

stage="$build_dir/deb-root"
rm -rf "$stage"
DESTDIR="$stage" cmake --install "$build_dir" --prefix /usr >/dev/null

program_folder="$stage/usr/lib/$package_name"
program="$program_folder/quorvel_server_app"
plugin="$program_folder/pixmill_windows_plugin.so"
channel_host="$program_folder/libplatform_channel_host.so"
# As dh_strip does: no debug information, no symbol table beyond what linking needs, no comment notes.
strip --remove-section=.comment --remove-section=.note "$program"
strip --remove-section=.comment --remove-section=.note --strip-unneeded "$plugin" "$channel_host"
# The program tells the update check that it comes from this package.
echo deb >"$program_folder/package-format"

doc="$stage/usr/share/doc/$package_name"
install -d "$doc"
install -m 0644 "$root/packaging/deb/copyright" "$doc/copyright"
{
  echo "$package_name ($version) stable; urgency=medium"
  echo
  echo "  * Release $version: see the README of the Quorvel Serveur source tree."
  echo
  echo " -- $maintainer  $(LC_ALL=C date -R -u -d "$release_date 12:00")"
} | gzip -9n >"$doc/changelog.gz"
gzip -9n "$stage/usr/share/man/man1/$package_name.1"

# Dependencies. dpkg-shlibdeps wants a source package's control file to stand in, and the package's DEBIAN
# folder to find the libraries that the package itself brings ($ORIGIN).
install -d "$stage/DEBIAN"
shlibs_work="$(mktemp -d)"
trap 'rm -rf "$shlibs_work"' EXIT
mkdir "$shlibs_work/debian"
printf 'Source: %s\n\nPackage: %s\nArchitecture: amd64\n' "$package_name" "$package_name" \
  >"$shlibs_work/debian/control"
shlib_depends="$(cd "$shlibs_work" && dpkg-shlibdeps -O "$program" "$plugin" "$channel_host" |
  sed -n 's/^shlibs:Depends=//p')"
[ -n "$shlib_depends" ] || { echo "make_deb.sh: dpkg-shlibdeps found no dependency" >&2; exit 1; }

qml_dir="$(qtpaths6 --query QT_INSTALL_QML 2>/dev/null || echo /usr/lib/x86_64-linux-gnu/qt6/qml)"
scanner="$(qtpaths6 --query QT_INSTALL_LIBEXECS 2>/dev/null || echo /usr/lib/qt6/libexec)/qmlimportscanner"
declare -A scanned=()
modules=()
pending=("$root/src")
while [ ${#pending[@]} -gt 0 ]; do
  folder="${pending[0]}"
  pending=("${pending[@]:1}")
  [ -z "${scanned[$folder]:-}" ] || continue
  scanned[$folder]=1
  while IFS= read -r module; do
    # A module is a folder of the Qt installation with a qmldir; the scanner also lists the QML files
    # and folders that import things.
    case "$module" in "$qml_dir"/*) ;; *) continue ;; esac
    [ -f "$module/qmldir" ] || continue
    if [ -z "${scanned[$module]:-}" ]; then
      modules+=("$module")
      pending+=("$module")
    fi
  done < <("$scanner" -rootPath "$folder" -importPath "$qml_dir" | grep -o '"path": *"[^"]*"' |
    sed 's/^"path": *"//; s/"$//')
done
qml_packages="$(for module in "${modules[@]}"; do dpkg-query -S "$module/qmldir"; done | cut -d: -f1 |
  sort -u | paste -sd, | sed 's/,/, /g')"
[ -n "$qml_packages" ] || { echo "make_deb.sh: no QML module found" >&2; exit 1; }

installed_size="$(du -sk --apparent-size "$stage" | cut -f1)"
cat >"$stage/DEBIAN/control" <<CONTROL
Package: $package_name
Version: $version
Architecture: amd64
Maintainer: $maintainer
Installed-Size: $installed_size
Depends: $shlib_depends, $qml_packages, adduser
Recommends: qt6-translations-l10n, libgl1-mesa-dri, xdg-utils
Section: science
Priority: optional
Homepage: $homepage
Description: photo server of a dental practice's phones and tablets
 Quorvel Serveur keeps every photo that the practice's phones and tablets
 take. The devices, on the local network, register their users, manage
 patients, upload photos and fetch thumbnails, previews and the photos
 through its HTTP API and WebSocket on port 32768. Everything is kept as
 plain folders and files under one folder that the practice chooses and
 backs up.
 .
 A small French window shows whether the server runs, with the QR code that
 the devices scan to pair, and holds the settings. The same program serves
 without a window as a system service (quorvel-serveur.service, not enabled
 by default).
CONTROL
install -m 0755 "$root/packaging/deb/postinst" "$root/packaging/deb/prerm" "$root/packaging/deb/postrm" \
  "$stage/DEBIAN/"
(cd "$stage" && find usr lib -type f -print0 | sort -z | xargs -0 md5sum >DEBIAN/md5sums)
chmod 0644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"

# Modes as a package has them, whatever the umask of the build.
find "$stage" -type d -exec chmod 0755 {} +
find "$stage/usr" "$stage/lib" -type f -exec chmod 0644 {} +
chmod 0755 "$program"

package="$build_dir/${package_name}_${version}_amd64.deb"
dpkg-deb --root-owner-group -Zxz --build "$stage" "$package" >/dev/null
echo "$package"
