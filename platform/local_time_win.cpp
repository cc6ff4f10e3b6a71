#include "platform/local_time.h"

#include <time.h>
#include <wchar.h>

#include <vector>

#include "platform/win_text.h"

namespace halvex {

WString FormatLocalTime(WStringView pattern, std::size_t capacity, std::time_t when) {
    if (capacity == 0) return WString();
    std::tm local{};
    if (localtime_s(&local, &when) != 0) return WString();
    // The program never changes the C runtime's locale, so this is its "C" locale. Some
    // runtimes return a cut result for a buffer that is too small, so the text is made
    // in ample room and measured against the caller's.
    const std::wstring format = ToWide(pattern);
    std::vector<wchar_t> buffer(capacity + format.size() * 8 + 64);
    const std::size_t n = wcsftime(buffer.data(), buffer.size(), format.c_str(), &local);
    return n == 0 || n >= capacity ? WString() : FromWide(buffer.data(), n);
}

}  // namespace halvex
