#include "platform/file_mode.h"

#include <sys/stat.h>

#include "platform/path.h"

namespace halvex {

bool AllowExecute(WStringView windowsPath) {
    const std::string path = ToPosixPath(windowsPath);
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    mode_t mode = info.st_mode & 07777;
    if (mode & S_IRUSR) mode |= S_IXUSR;
    if (mode & S_IRGRP) mode |= S_IXGRP;
    if (mode & S_IROTH) mode |= S_IXOTH;
    return mode == (info.st_mode & 07777) || chmod(path.c_str(), mode) == 0;
}

}  // namespace halvex
