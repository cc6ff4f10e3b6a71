#include "platform/file_mode.h"

#include <sys/stat.h>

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

}  // namespace halvex
