#include "platform/file_mode.h"

#include <sys/stat.h>

#include "platform/path.h"

namespace halvex {

bool AllowExecute(const CodeFile& file) {
    struct stat info {};
    if (!file.valid() || fstat(file.descriptor(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    mode_t mode = info.st_mode & 07777;
    if (mode & S_IRUSR) mode |= S_IXUSR;
    if (mode & S_IRGRP) mode |= S_IXGRP;
    if (mode & S_IROTH) mode |= S_IXOTH;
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

}  // namespace halvex
