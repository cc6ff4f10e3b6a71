# Libraries of the Windows form that Debian ships only as sources or for mingw-w64:
# zlib from libz-mingw-w64-dev, minizip (cmake/minizip.cmake, with its wide-character
# Win32 file functions), libdeflate from its source package (the CRC-32 and the inflater
# of entries that fit in memory), GoogleTest from Debian's googletest sources, Google
# Benchmark (with -DHALVEX_BENCH=ON) from its source package.
set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)

# halvex_fetch_source(PACKAGE DIR FILE): Debian's source package PACKAGE unpacked into
# DIR/src, unless DIR/src/FILE is there already.
function(halvex_fetch_source package dir file)
  if(NOT EXISTS ${dir}/src/${file})
    execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/fetch-source-package.sh ${package} ${dir}
      RESULT_VARIABLE fetch_result)
    if(NOT fetch_result EQUAL 0)
      message(FATAL_ERROR "could not fetch the ${package} sources (scripts/fetch-source-package.sh)")
    endif()
  endif()
endfunction()

include(cmake/minizip.cmake)
target_link_libraries(halvex_minizip PUBLIC ZLIB::ZLIB)

# The decompressor and the CRC-32 only; the x86 parts pick their instructions at run time.
set(HALVEX_LIBDEFLATE_DIR ${CMAKE_BINARY_DIR}/deps/libdeflate)
halvex_fetch_source(libdeflate ${HALVEX_LIBDEFLATE_DIR} libdeflate.h)
add_library(halvex_libdeflate STATIC
  ${HALVEX_LIBDEFLATE_DIR}/src/lib/crc32.c
  ${HALVEX_LIBDEFLATE_DIR}/src/lib/deflate_decompress.c
  ${HALVEX_LIBDEFLATE_DIR}/src/lib/utils.c
  ${HALVEX_LIBDEFLATE_DIR}/src/lib/x86/cpu_features.c)
target_include_directories(halvex_libdeflate SYSTEM PUBLIC ${HALVEX_LIBDEFLATE_DIR}/src)
target_compile_options(halvex_libdeflate PRIVATE -O2 -w)

if(HALVEX_BENCH)
  set(HALVEX_BENCHMARK_DIR ${CMAKE_BINARY_DIR}/deps/benchmark)
  halvex_fetch_source(benchmark ${HALVEX_BENCHMARK_DIR} CMakeLists.txt)
  foreach(option BENCHMARK_ENABLE_TESTING BENCHMARK_ENABLE_INSTALL BENCHMARK_ENABLE_WERROR
                 BENCHMARK_ENABLE_GTEST_TESTS BENCHMARK_INSTALL_DOCS)
    set(${option} OFF CACHE BOOL "" FORCE)
  endforeach()
  # Its version from its project() line, not from git; mingw-w64 has std::regex and the
  # steady clock, which its checks would otherwise try to run on the build machine.
  set(GIT_VERSION 0.0.0)
  set(HAVE_STD_REGEX 1)
  set(HAVE_STEADY_CLOCK 1)
  # Its system-information code calls the narrow Win32 functions through their plain
  # names: it is built without the project's UNICODE (a subfolder takes the definitions the
  # parent has when it is added).
  get_directory_property(halvex_definitions COMPILE_DEFINITIONS)
  set(benchmark_definitions ${halvex_definitions})
  list(REMOVE_ITEM benchmark_definitions UNICODE _UNICODE)
  set_directory_properties(PROPERTIES COMPILE_DEFINITIONS "${benchmark_definitions}")
  add_subdirectory(${HALVEX_BENCHMARK_DIR}/src ${CMAKE_BINARY_DIR}/deps/benchmark-build EXCLUDE_FROM_ALL SYSTEM)
  set_directory_properties(PROPERTIES COMPILE_DEFINITIONS "${halvex_definitions}")
endif()

if(HALVEX_TESTS)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/deps/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()
