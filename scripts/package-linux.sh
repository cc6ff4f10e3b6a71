#!/usr/bin/env bash
# Makes the Debian package of the Linux form: dist/halvexupdate_VERSION_ARCH.deb with the
# program and its tools in /usr/bin, the trusted-keys folder /etc/halvex/trusted-keys (the
# program's default HALVEX_TRUSTED_KEYS), a desktop entry and icon, the manual pages, the
# copyright file and changelog; its dependencies come from dpkg-shlibdeps. The package is
# checked with lintian (errors and warnings fail), and dist/ gets its .sha256 beside it.
# Usage: scripts/package-linux.sh [BUILD_DIR [OUT_DIR]]
#   BUILD_DIR  a Linux build that holds the programs already (default: a Release build
#              made in build/linux-package); OUT_DIR default dist
set -euo pipefail
cd "$(dirname "$0")/.."

# Its own build takes Debian's hardening flags, as Debian's packages are built with them
# (dpkg-buildflags: stack protector, fortified functions, read-only relocations bound now).
flags=()
if [ -z "${1:-}" ]; then
  scripts/install-deps.sh
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  flags=("-DCMAKE_C_FLAGS=$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
    "-DCMAKE_CXX_FLAGS=$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
    "-DCMAKE_EXE_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)")
fi
# shellcheck source=scripts/package-build.sh
source scripts/package-build.sh
package_build "${1:-}" "${2:-}" build/linux-package "halvexupdate halvex-pack halvex-reg" "${flags[@]}"
arch=$(dpkg --print-architecture)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stage=$work/debian/halvexupdate
doc=$stage/usr/share/doc/halvexupdate
umask 022

install -d "$stage/usr/bin" "$stage/etc/halvex/trusted-keys" "$stage/usr/share/man/man1" "$doc" \
  "$stage/usr/share/applications" "$stage/usr/share/icons/hicolor/16x16/apps" "$stage/usr/share/icons/hicolor/32x32/apps"
# Stripped as Debian's own packages are: the debug information and notes stay behind.
for program in app/halvexupdate tools/halvex-pack tools/halvex-reg; do
  strip --strip-unneeded --remove-section=.comment --remove-section=.note \
    -o "$stage/usr/bin/$(basename "$program")" "$dir/$program"
  chmod 0755 "$stage/usr/bin/$(basename "$program")"
done

# Manual pages and changelog compressed without names or times, so the package's bytes
# depend on its sources alone.
date=$(git log -1 --format=%cD 2>/dev/null || date -R)
for page in halvexupdate halvex-pack halvex-reg; do
  sed "s/@VERSION@/$version/" "packaging/linux/$page.1" | gzip -9n >"$stage/usr/share/man/man1/$page.1.gz"
done
sed -e "s/@VERSION@/$version/" -e "s/@DATE@/$date/" packaging/linux/changelog.in | gzip -9n >"$doc/changelog.gz"
install -m 0644 packaging/linux/copyright "$doc/copyright"
install -m 0644 packaging/linux/halvexupdate.desktop "$stage/usr/share/applications/halvexupdate.desktop"
# The icon's two sizes, without the time stamps a PNG writer would add.
convert 'res/halvexupdate.ico[0]' -strip "PNG32:$stage/usr/share/icons/hicolor/16x16/apps/halvexupdate.png"
convert 'res/halvexupdate.ico[1]' -strip "PNG32:$stage/usr/share/icons/hicolor/32x32/apps/halvexupdate.png"
find "$stage" -type f ! -path "$stage/usr/bin/*" -exec chmod 0644 {} +

# dpkg-shlibdeps reads the package's name from a debian/control beside it, and finds the
# package's root by its DEBIAN folder.
mkdir -p "$stage/DEBIAN"
printf 'Source: halvexupdate\n\nPackage: halvexupdate\nArchitecture: any\n' >"$work/debian/control"
depends=$(cd "$work" && dpkg-shlibdeps -O -e"debian/halvexupdate/usr/bin/halvexupdate" \
  -e"debian/halvexupdate/usr/bin/halvex-pack" -e"debian/halvexupdate/usr/bin/halvex-reg" | sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || { echo "dpkg-shlibdeps found no dependencies" >&2; exit 1; }

size=$(du -sk --exclude=DEBIAN "$stage" | cut -f1)
sed -e "s/@VERSION@/$version/" -e "s/@ARCH@/$arch/" -e "s/@SIZE@/$size/" -e "s/@DEPENDS@/$depends/" \
  packaging/linux/control.in >"$stage/DEBIAN/control"
(cd "$stage" && find usr -type f -printf '%P\n' | sort | sed 's|^|usr/|' | xargs md5sum >DEBIAN/md5sums)
chmod 0644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"

deb=$out/halvexupdate_${version}_$arch.deb
rm -f "$deb" "$deb.sha256"
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || date +%s) \
  dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
# Errors and warnings fail the package; no tag is overridden.
lintian --fail-on error,warning "$deb"
(cd "$out" && sha256sum "$(basename "$deb")" >"$(basename "$deb").sha256")
echo "$deb"
