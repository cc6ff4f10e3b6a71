#include "platform/debug_output.h"

#include <cstdio>

#include "platform/settings.h"

namespace halvex {

void OutputDebugString(WStringView text) {
    static const bool enabled = settings::Get("HALVEX_DEBUG_OUTPUT").has_value();
    if (!enabled) return;
    std::string utf8 = Utf16ToUtf8(text);
    std::fwrite(utf8.data(), 1, utf8.size(), stderr);
}

}  // namespace halvex
