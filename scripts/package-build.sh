# shellcheck shell=bash
# Sourced by the package scripts, from the repository folder.
# package_build GIVEN_DIR OUT_DIR DEFAULT_DIR "TARGETS" [CMAKE_ARGS...]
#   With GIVEN_DIR, the programs of that build are packaged as they are; without it the
#   packages are installed and a Release build of TARGETS is made in DEFAULT_DIR (with
#   CMAKE_ARGS). Sets dir (the build), out (OUT_DIR, default dist, made and absolute) and
#   version (the project's own, the one the programs carry).
package_build() {
  local given=$1 default=$3 targets=$4
  out=${2:-dist}
  shift 4
  if [ -n "$given" ]; then
    dir=$given
  else
    scripts/install-deps.sh
    dir=$default
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVEX_TESTS=OFF -DHALVEX_WERROR=ON "$@" >/dev/null
    # shellcheck disable=SC2086  # TARGETS is a list
    cmake --build "$dir" -j "$(nproc)" --target $targets
  fi
  mkdir -p "$out"
  out=$(cd "$out" && pwd)
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$dir/CMakeCache.txt")
  [ -n "$version" ] || { echo "no project version in $dir/CMakeCache.txt" >&2; return 1; }
}
