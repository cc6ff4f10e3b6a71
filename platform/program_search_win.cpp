#include "platform/program_search.h"

#include <windows.h>

#include <vector>

#include "platform/win_text.h"

namespace halvex {

std::optional<std::string> FindOnPath(std::string_view name) {
    if (name.empty()) return std::nullopt;
    const std::wstring wideName = ToWide(Utf8ToUtf16(name));
    std::vector<wchar_t> found(MAX_PATH);
    while (true) {
        const DWORD length = ::SearchPathW(nullptr, wideName.c_str(), nullptr, static_cast<DWORD>(found.size()),
                                           found.data(), nullptr);
        if (length == 0) return std::nullopt;
        if (length < found.size()) {
            // A folder of that name is no program.
            const DWORD attributes = ::GetFileAttributesW(found.data());
            if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
                return std::nullopt;
            return Utf16ToUtf8(FromWide(found.data(), length));
        }
        found.resize(length);
    }
}

}  // namespace halvex
