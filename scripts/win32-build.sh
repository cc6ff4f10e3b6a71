# Sourced: win32_configure DIR [CMAKE_ARGS...] configures the Windows form in DIR,
# cross-compiled with mingw-w64, warnings as errors, with the Linux build beside it (build/release, or
# HALVEX_HOST_BUILD): the end-to-end run packs its plug-ins with its halvex-pack (when it
# has one at configure time), and the main window's surface is compared with the one its
# ui_surface_tests writes when the comparison runs. Run from the repository folder.
win32_configure() {
  local dir=$1 linux_build=${HALVEX_HOST_BUILD:-$PWD/build/release}
  shift
  # Line tables only (-g1): a static Windows program with full debug information takes
  # much longer to link, and the lane must stay short on CI's two cores.
  cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-i686.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALVEX_WERROR=ON \
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
    "-DHALVEX_HOST_BUILD=$linux_build" "$@" >/dev/null
}
