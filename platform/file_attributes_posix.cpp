/*
 * Answers these file questions through POSIX calls: a Windows path is translated first and then
 * handed to chmod, stat or statvfs, while AllowExecute works on a descriptor that is already open.
 * Failures come back as false or an empty optional.
 */
#include "platform/file_attributes.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <csignal>
#include <filesystem>

#include "platform/path.h"

namespace halvex {

bool AllowExecute(const CodeFile& file) {
    struct stat info {};
    if (!file.valid() || fstat(file.descriptor(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    mode_t mode = info.st_mode & 07777;
    // Each class gains execute only where it has read: 0644 becomes 0755, 0600 becomes 0700.
    if (mode & S_IRUSR) mode |= S_IXUSR;
    if (mode & S_IRGRP) mode |= S_IXGRP;
    if (mode & S_IROTH) mode |= S_IXOTH;
    // With no bit to add, fchmod is skipped, so an already executable file succeeds even for a
    // caller who may not change it.
    return mode == (info.st_mode & 07777) || fchmod(file.descriptor(), mode) == 0;
}

bool SetFileMode(WStringView windowsPath, unsigned mode) {
    return chmod(ToPosixPath(windowsPath).c_str(), static_cast<mode_t>(mode & 0777)) == 0;
}

std::optional<unsigned> FileMode(WStringView windowsPath) {
    struct stat info {};
    if (stat(ToPosixPath(windowsPath).c_str(), &info) != 0) return std::nullopt;
    return static_cast<unsigned>(info.st_mode & 0777);
}

void ReportFileSizeLimitAsWriteError() { std::signal(SIGXFSZ, SIG_IGN); }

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
        // The parent of "/" is "/" itself, so without this check the climb would never end.
        if (!path.has_relative_path()) return false;
        path = path.parent_path();
    }
}

}  // namespace halvex
