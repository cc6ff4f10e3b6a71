// _wfopen: a C stream on a file named by its Windows path. On Linux the path is mapped
// as in path.h; on Windows the wide path is opened, so names outside the ANSI code page
// (Chinese names on a Western system) open too.
#pragma once

#include <cstdio>

#include "platform/text.h"

namespace halvex {

// Opens the file with fopen's `mode` ("rb", "wb", "wb+", ...); null when it cannot.
std::FILE* OpenFile(WStringView windowsPath, const char* mode);

}  // namespace halvex
