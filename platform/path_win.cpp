#include "platform/path.h"

#include <windows.h>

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

std::optional<WString> ResolveAgainstCurrentFolder(WStringView windowsPath) {
    if (windowsPath.empty()) return std::nullopt;
    if (IsAbsolutePath(windowsPath)) return WString(windowsPath);
    const std::wstring path = ToWide(windowsPath);
    const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0) return std::nullopt;
    std::wstring full(size, L'\0');
    // A current folder changed by another thread in between may no longer fit: nothing.
    const DWORD length = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size) return std::nullopt;
    return FromWide(full.data(), length);
}

std::filesystem::path FileSystemPath(WStringView windowsPath) { return std::filesystem::path(ToWide(windowsPath)); }

WString WindowsPathOf(const std::filesystem::path& path) {
    WString windowsPath = FromWide(path.native());
    std::replace(windowsPath.begin(), windowsPath.end(), u'/', u'\\');
    return windowsPath;
}

}  // namespace halvex
