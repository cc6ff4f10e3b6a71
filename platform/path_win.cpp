#include "platform/path.h"

#include <algorithm>

#include "platform/win_text.h"

namespace halvex {

std::string ToPosixPath(WStringView windowsPath) {
    std::string path = Utf16ToUtf8(windowsPath);
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

WString FromPosixPath(std::string_view posixPath) {
    WString path = Utf8ToUtf16(posixPath);
    std::replace(path.begin(), path.end(), u'/', u'\\');
    return path;
}

std::filesystem::path FileSystemPath(WStringView windowsPath) { return std::filesystem::path(ToWide(windowsPath)); }

WString WindowsPathOf(const std::filesystem::path& path) {
    WString windowsPath = FromWide(path.native());
    std::replace(windowsPath.begin(), windowsPath.end(), u'/', u'\\');
    return windowsPath;
}

}  // namespace halvex
