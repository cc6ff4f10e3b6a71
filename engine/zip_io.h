// What the archive code needs from the system: minizip's archive files opened by their
// Windows path, and the local time an entry's date is written in. On Linux minizip's
// standard 64-bit file functions open the mapped path; on Windows its wide-character
// Win32 file functions (iowin32) open the wide path, so archives and folders with
// Chinese names open on any system code page.
#pragma once

#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <ctime>

#include "platform/text.h"

namespace halvex {

// unzOpen64: an archive for reading, or null.
unzFile OpenArchiveFile(WStringView archivePath);

// zipOpen64 with APPEND_STATUS_CREATE: a new archive (an old one is replaced), or null.
zipFile CreateArchiveFile(WStringView archivePath);

// localtime_r: `when` in the local time zone; false when it cannot be converted.
bool LocalTimeOf(std::time_t when, std::tm& local);

}  // namespace halvex
