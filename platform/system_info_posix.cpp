#include "platform/system_info.h"

#include <locale.h>

#include <clocale>
#include <vector>

#include "platform/directory.h"
#include "platform/path.h"

namespace halvex {

bool GetVersionExW(OsVersionInfoEx& info) {
    info = OsVersionInfoEx{};
    info.majorVersion = 10;
    info.minorVersion = 0;
    info.buildNumber = 19045;
    info.platformId = kVerPlatformWin32Nt;
    info.productType = kVerNtWorkstation;
    return true;
}

WString FormatLocalTime(WStringView pattern, std::size_t capacity, std::time_t when) {
    if (capacity == 0) return WString();
    std::tm local{};
    localtime_r(&when, &local);
    locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    if (c == static_cast<locale_t>(0)) return WString();
    std::string format = Utf16ToUtf8(pattern);
    // The pattern's own text is UTF-8 here; the directives give ASCII in the C locale.
    std::vector<char> buffer(capacity * 4 + 1);
    std::size_t n = strftime_l(buffer.data(), buffer.size(), format.c_str(), &local, c);
    freelocale(c);
    WString out = Utf8ToUtf16(std::string_view(buffer.data(), n));
    return out.size() < capacity ? out : WString();
}

WString WindowsFolder() { return u"C:\\Windows"; }

WString SystemFolder() { return u"C:\\Windows\\system32"; }

bool EnsureSystemFolders() {
    const int result = CreateDirectoryTree(SystemFolder());
    return result == kErrorSuccess || result == kErrorAlreadyExists;
}

}  // namespace halvex
