#include "platform/file_open.h"

#include <string>

#include "platform/win_text.h"

namespace halvex {

std::FILE* OpenFile(WStringView windowsPath, const char* mode) {
    // The mode is ASCII: a unit-for-unit copy is its wide form.
    const std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
    return _wfopen(ToWide(windowsPath).c_str(), wideMode.c_str());
}

}  // namespace halvex
