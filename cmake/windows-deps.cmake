# Libraries of the Windows form that Debian ships only as sources or for mingw-w64:
# zlib from libz-mingw-w64-dev, minizip built from Debian's minizip source package (with
# its wide-character Win32 file functions), GoogleTest from Debian's googletest sources.
set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)

set(HALVEX_MINIZIP_DIR ${CMAKE_BINARY_DIR}/deps/minizip)
if(NOT EXISTS ${HALVEX_MINIZIP_DIR}/src/unzip.c)
  execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/fetch-minizip.sh ${HALVEX_MINIZIP_DIR}
    RESULT_VARIABLE fetch_result)
  if(NOT fetch_result EQUAL 0)
    message(FATAL_ERROR "could not fetch the minizip sources (scripts/fetch-minizip.sh)")
  endif()
endif()
add_library(halvex_minizip STATIC
  ${HALVEX_MINIZIP_DIR}/src/ioapi.c
  ${HALVEX_MINIZIP_DIR}/src/iowin32.c
  ${HALVEX_MINIZIP_DIR}/src/unzip.c
  ${HALVEX_MINIZIP_DIR}/src/zip.c)
target_include_directories(halvex_minizip SYSTEM PUBLIC ${HALVEX_MINIZIP_DIR}/include
  PRIVATE ${HALVEX_MINIZIP_DIR}/include/minizip)
target_compile_options(halvex_minizip PRIVATE -w)
target_link_libraries(halvex_minizip PUBLIC ZLIB::ZLIB)

if(HALVEX_TESTS)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/deps/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()
