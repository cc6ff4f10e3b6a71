#include "platform/directory.h"

#include <windows.h>
#include <shlobj.h>

#include "platform/win_text.h"

namespace halvex {

int CreateDirectoryTree(WStringView windowsPath) {
    if (windowsPath.empty()) return kErrorPathNotFound;
    if (windowsPath.size() > 259) return kErrorFilenameExcedRange;
    switch (const int result = SHCreateDirectoryExW(nullptr, ToWide(windowsPath).c_str(), nullptr)) {
    case ERROR_SUCCESS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_ACCESS_DENIED:
    case ERROR_FILENAME_EXCED_RANGE: return result;
    case ERROR_FILE_EXISTS: return kErrorAlreadyExists;  // a file of that name
    default: return kErrorPathNotFound;
    }
}

}  // namespace halvex
