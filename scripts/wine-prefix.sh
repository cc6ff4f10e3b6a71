# Sourced: a fresh Wine prefix for the Windows form's tests and demo.
# wine_prefix_start DIR   makes the prefix in DIR (removed first), points HOME into it,
#                         a 32-bit one, or with HALVEX_WINEARCH=win64 a 64-bit one (the
#                         program still 32-bit, under WoW64),
#                         starts its server and keeps it running until wine_prefix_stop;
#                         starts the engine tests' TLS front and names its port in
#                         HALVEX_TEST_TLS_FRONT.
# wine_prefix_stop        ends the prefix's server and every Wine process in it, and the
#                         TLS front.

wine_prefix_scripts=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

wine_prefix_start() {
  local prefix=$1
  rm -rf "$prefix"
  mkdir -p "$prefix/home"
  export WINEPREFIX=$prefix
  export HOME=$prefix/home
  export WINEARCH=${HALVEX_WINEARCH:-win32}
  export WINEDEBUG=-all
  # No Mono or Gecko installers: nothing here needs .NET or the HTML engine.
  export WINEDLLOVERRIDES="mscoree,mshtml="
  # Debian's wine64 alone starts a 32-bit program and ends it at once with exit code 0
  # and no output: the 32-bit loader must be there.
  if ! command -v wine >/dev/null || [ ! -d /usr/lib/i386-linux-gnu/wine/i386-unix ]; then
    echo "wine32 (wine32:i386) is needed to run the Windows form" >&2
    return 1
  fi
  if [ "$WINEARCH" = win64 ] && [ ! -x /usr/lib/wine/wine64 ]; then
    echo "wine64 is needed for a 64-bit prefix" >&2
    return 1
  fi
  # The server runs persistently for the whole run; ctest would otherwise wait on the
  # background processes that each first start leaves behind.
  wineserver -p
  wineboot -i >/dev/null 2>&1
  # 宋体 / SimSun are not installed under Wine: the same Song face as the Linux form.
  LC_ALL=C.UTF-8 wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v '宋体' /d 'AR PL UMing CN' /f >/dev/null 2>&1
  LC_ALL=C.UTF-8 wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'SimSun' /d 'AR PL UMing CN' /f >/dev/null 2>&1
  # Windows stay Wine's own, not the X window manager's: a test's X server has none, and
  # Wine would wait for it each time a window is hidden.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  wine_prefix_start_tls_front "$prefix"
}

# There is no OpenSSL for mingw-w64, so the Windows form's test server speaks plain HTTP
# and this process on the build machine makes the test certificates and ends TLS in
# front of it (tests/support/tls_front.py). One per prefix, for the prefix's life.
wine_prefix_start_tls_front() {
  local port_file=$1/tls-front.port
  python3 "$wine_prefix_scripts/../tests/support/tls_front.py" "$port_file" >"$1/tls-front.log" 2>&1 &
  wine_prefix_tls_front_pid=$!
  local i
  for i in $(seq 100); do
    [ -s "$port_file" ] && break
    sleep 0.1
  done
  if [ ! -s "$port_file" ]; then
    echo "the TLS front did not start (see $1/tls-front.log)" >&2
    return 1
  fi
  HALVEX_TEST_TLS_FRONT=$(cat "$port_file")
  export HALVEX_TEST_TLS_FRONT
}

wine_prefix_stop() {
  [ -n "${WINEPREFIX:-}" ] && wineserver -k 2>/dev/null || true
  if [ -n "${wine_prefix_tls_front_pid:-}" ]; then
    kill "$wine_prefix_tls_front_pid" 2>/dev/null || true
    wait "$wine_prefix_tls_front_pid" 2>/dev/null || true
    wine_prefix_tls_front_pid=
  fi
}
