#!/usr/bin/env bash
# Fetches a Debian source package and unpacks it into DIR/src, for the Windows form's
# libraries that Debian ships for mingw-w64 only as sources. A private apt configuration
# adds the deb-src entries of the machine's own Debian sources, so the system's apt setup
# is untouched. Usage: scripts/fetch-source-package.sh PACKAGE DIR
set -euo pipefail
package=$1
dir=$2
command -v dpkg-source >/dev/null || { echo "dpkg-source (dpkg-dev) is needed" >&2; exit 1; }

apt_dir=$dir/apt
mkdir -p "$apt_dir/parts" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
found=0
for sources in /etc/apt/sources.list.d/*.sources; do
  [ -f "$sources" ] || continue
  if grep -q '^Types:.*\bdeb\b' "$sources" && grep -q 'debian' "$sources"; then
    sed 's/^Types:.*/Types: deb-src/' "$sources" >"$apt_dir/parts/$(basename "$sources")"
    found=1
  fi
done
if [ -f /etc/apt/sources.list ]; then
  sed -n 's/^deb \(.*debian.*\)/deb-src \1/p' /etc/apt/sources.list >"$apt_dir/parts/sources.list"
  [ -s "$apt_dir/parts/sources.list" ] && found=1
  [ -s "$apt_dir/parts/sources.list" ] || rm -f "$apt_dir/parts/sources.list"
fi
[ "$found" -eq 1 ] || { echo "no Debian apt sources found to take deb-src entries from" >&2; exit 1; }

apt_options=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$apt_dir/parts"
  -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o "Debug::NoLocking=1"
  -o "APT::Sandbox::User=root")
apt-get "${apt_options[@]}" -q update >/dev/null
(cd "$dir" && apt-get "${apt_options[@]}" -q source --download-only "$package" >/dev/null)
rm -rf "$dir/src"
dpkg-source -x --no-check "$dir/${package}"_*.dsc "$dir/src" >/dev/null
