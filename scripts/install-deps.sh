#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need.
# Idempotent: packages already present are left alone. Uses sudo when not root.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git python3 ccache
  libcurl4-openssl-dev libxml2-dev libxml2-utils zlib1g-dev libdeflate-dev libisal-dev
  # minizip is built from Debian's source package (scripts/fetch-minizip.sh).
  dpkg-dev patch
  libsqlite3-dev sqlite3 libsodium-dev
  libcairo2-dev libpango1.0-dev libharfbuzz-dev libx11-dev
  fonts-arphic-uming fontconfig
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev libssl-dev openssl
  zip unzip minisign osslsigncode
  # Other producers of the archive tests' zip64 archives.
  7zip libarchive-tools
  xvfb xauth xdotool x11-apps x11-utils imagemagick nginx-light
  hyperfine time curl gnuplot-nox
  clang libclang-rt-14-dev
  # The Windows form: the 32-bit mingw-w64 toolchain, zlib for it, GoogleTest's sources,
  # Wine with its 32-bit loader and its 64-bit one (the 64-bit prefix runs the 32-bit
  # program under WoW64), osslsigncode.
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix mingw-w64-i686-dev binutils-mingw-w64-i686
  libz-mingw-w64-dev googletest osslsigncode wine wine32:i386 wine64
  # The packages: wixl builds the Windows Installer package, lintian checks the .deb.
  wixl lintian
)

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive

# wine32 is an i386 package: the architecture must be known to dpkg before apt can see it.
added_i386=0
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
  added_i386=1
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && [ "$added_i386" -eq 0 ] && exit 0

$SUDO apt-get update -q
[ ${#missing[@]} -eq 0 ] && exit 0
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
