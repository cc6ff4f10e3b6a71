# Libraries of the Windows form that Debian ships only as sources or for mingw-w64:
# zlib from libz-mingw-w64-dev, minizip (cmake/minizip.cmake, with its wide-character
# Win32 file functions), GoogleTest from Debian's googletest sources.
set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)

include(cmake/minizip.cmake)
target_link_libraries(halvex_minizip PUBLIC ZLIB::ZLIB)

if(HALVEX_TESTS)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/deps/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()
