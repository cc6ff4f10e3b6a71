#include "platform/file_open.h"

#include "platform/path.h"

namespace halvex {

std::FILE* OpenFile(WStringView windowsPath, const char* mode) {
    return std::fopen(ToPosixPath(windowsPath).c_str(), mode);
}

}  // namespace halvex
