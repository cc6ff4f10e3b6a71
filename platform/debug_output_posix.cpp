#include "platform/debug_output.h"

#include <cstdio>

#include "platform/settings.h"

namespace halvex {

void OutputDebugString(WStringView text) {
    // Asked at every line, not once: the setting is one lookup, next to a line's write.
    if (!settings::Get("HALVEX_DEBUG_OUTPUT")) return;
    std::string utf8 = Utf16ToUtf8(text);
    std::fwrite(utf8.data(), 1, utf8.size(), stderr);
}

}  // namespace halvex
