/*
 * Converts each Windows path to its POSIX form for minizip and passes a failed open's null handle
 * straight to the caller.
 */
#include "engine/zip_io.h"

#include <string>

#include "platform/path.h"

namespace halvex {

unzFile OpenArchiveFile(WStringView archivePath) { return unzOpen64(ToPosixPath(archivePath).c_str()); }

zipFile CreateArchiveFile(WStringView archivePath) {
    return zipOpen64(ToPosixPath(archivePath).c_str(), APPEND_STATUS_CREATE);
}

bool LocalTimeOf(std::time_t when, std::tm& local) { return localtime_r(&when, &local) != nullptr; }

}  // namespace halvex
