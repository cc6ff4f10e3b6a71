# minizip for both forms, built from Debian's minizip source package with
# minizip-zip64.patch (zip64 archives; see the patch's head). The sources are fetched
# into the build folder at the first configure (scripts/fetch-minizip.sh).
set(HALVEX_MINIZIP_DIR ${CMAKE_BINARY_DIR}/deps/minizip)
set(HALVEX_MINIZIP_PATCH ${PROJECT_SOURCE_DIR}/cmake/minizip-zip64.patch)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${HALVEX_MINIZIP_PATCH})
execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/fetch-minizip.sh ${HALVEX_MINIZIP_DIR} ${HALVEX_MINIZIP_PATCH}
  RESULT_VARIABLE fetch_result)
if(NOT fetch_result EQUAL 0)
  message(FATAL_ERROR "could not fetch the minizip sources (scripts/fetch-minizip.sh)")
endif()
set(minizip_sources ${HALVEX_MINIZIP_DIR}/src/ioapi.c ${HALVEX_MINIZIP_DIR}/src/unzip.c
  ${HALVEX_MINIZIP_DIR}/src/zip.c)
if(WIN32)
  # The wide-character Win32 file functions.
  list(APPEND minizip_sources ${HALVEX_MINIZIP_DIR}/src/iowin32.c)
endif()
add_library(halvex_minizip STATIC ${minizip_sources})
target_include_directories(halvex_minizip SYSTEM PUBLIC ${HALVEX_MINIZIP_DIR}/include
  PRIVATE ${HALVEX_MINIZIP_DIR}/include/minizip)
target_compile_options(halvex_minizip PRIVATE -w)
