#include "platform/settings.h"

#include <windows.h>

#include <vector>

#include "platform/win_text.h"

namespace halvex::settings {

// The process's environment block, which _putenv_s and SetEnvironmentVariableW both
// change; read wide so that a value outside the ANSI code page arrives whole.
std::optional<std::string> Get(const char* name) {
    const std::wstring wideName = ToWide(Utf8ToUtf16(name));
    std::vector<wchar_t> value(256);
    while (true) {
        const DWORD length = ::GetEnvironmentVariableW(wideName.c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (length == 0) return std::nullopt;  // unset, or empty
        if (length < value.size()) return Utf16ToUtf8(FromWide(value.data(), length));
        value.resize(length);
    }
}

}  // namespace halvex::settings
