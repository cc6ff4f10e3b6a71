#include "platform/disk_space.h"

#include <sys/statvfs.h>

#include <filesystem>

#include "platform/path.h"

namespace halvex {

bool GetDiskFreeSpaceExW(WStringView folder, uint64_t& freeBytesAvailable) {
    freeBytesAvailable = 0;
    if (folder.empty()) return false;
    std::filesystem::path path = FileSystemPath(folder);
    for (;;) {
        struct statvfs disk {};
        if (statvfs(path.c_str(), &disk) == 0) {
            // f_bavail leaves out the blocks kept for the administrator, as Windows
            // reports the room of the caller.
            freeBytesAvailable = static_cast<uint64_t>(disk.f_bavail) * disk.f_frsize;
            return true;
        }
        if (!path.has_relative_path()) return false;
        path = path.parent_path();
    }
}

}  // namespace halvex
