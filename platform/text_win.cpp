#include "platform/text.h"

#include <windows.h>

#include "platform/win_text.h"

namespace halvex {
namespace {

constexpr UINT kCodePage936 = 936;

// The whole text when every byte is valid; false at the first invalid sequence.
bool ConvertStrict(std::string_view bytes, WString& out) {
    const int size = static_cast<int>(bytes.size());
    const int units = MultiByteToWideChar(kCodePage936, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
    if (units <= 0) return false;
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    if (MultiByteToWideChar(kCodePage936, MB_ERR_INVALID_CHARS, bytes.data(), size, wide.data(), units) != units)
        return false;
    out = FromWide(wide);
    return true;
}

// One character of one or two bytes at the start of `bytes`; 0 when they are none.
wchar_t OneCharacter(const char* bytes, int length) {
    wchar_t unit = 0;
    return MultiByteToWideChar(kCodePage936, MB_ERR_INVALID_CHARS, bytes, length, &unit, 1) == 1 ? unit : 0;
}

}  // namespace

WString Cp936ToUtf16(std::string_view bytes) {
    WString out;
    if (bytes.empty() || ConvertStrict(bytes, out)) return out;
    // Character by character, so that each invalid byte becomes one U+FFFD, as iconv's
    // skip of one byte gives on Linux, and the rest still converts.
    out.clear();
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<BYTE>(bytes[i]);
        wchar_t unit = 0;
        if (IsDBCSLeadByteEx(kCodePage936, lead) && i + 1 < bytes.size() &&
            (unit = OneCharacter(bytes.data() + i, 2)) != 0) {
            out.push_back(static_cast<char16_t>(unit));
            i += 2;
            continue;
        }
        if (lead < 0x80) unit = static_cast<wchar_t>(lead);
        else if (!IsDBCSLeadByteEx(kCodePage936, lead)) unit = OneCharacter(bytes.data() + i, 1);
        out.push_back(unit != 0 || lead == 0 ? static_cast<char16_t>(unit) : char16_t{0xFFFD});
        ++i;
    }
    return out;
}

bool Utf16ToCp936(WStringView text, std::string& out) {
    out.clear();
    if (text.empty()) return true;
    const std::wstring wide = ToWide(text);
    const int size = static_cast<int>(wide.size());
    // No best fit: a character code page 936 lacks is a failure, never a look-alike.
    BOOL usedDefault = FALSE;
    const int bytes =
        WideCharToMultiByte(kCodePage936, WC_NO_BEST_FIT_CHARS, wide.data(), size, nullptr, 0, nullptr, &usedDefault);
    if (bytes <= 0 || usedDefault) return false;
    out.resize(static_cast<std::size_t>(bytes));
    usedDefault = FALSE;
    return WideCharToMultiByte(kCodePage936, WC_NO_BEST_FIT_CHARS, wide.data(), size, out.data(), bytes, nullptr,
                               &usedDefault) == bytes &&
           !usedDefault;
}

}  // namespace halvex
