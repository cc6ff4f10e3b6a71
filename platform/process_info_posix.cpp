#include "platform/process_info.h"

#include <unistd.h>

#include <climits>
#include <cstdio>

#include "platform/path.h"
#include "platform/settings.h"

namespace halvex {

uint32_t GetCurrentThreadId() { return static_cast<uint32_t>(gettid()); }

WString GetModuleFileName(std::size_t capacity) {
    char buffer[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return WString();
    WString path = FromPosixPath(std::string_view(buffer, static_cast<std::size_t>(n)));
    return WString(CutUnits(path, capacity == 0 ? 0 : capacity - 1));
}

void OutputDebugString(WStringView text) {
    // Asked at every line, not once: the setting is one lookup, next to a line's write.
    if (!settings::Get("HALVEX_DEBUG_OUTPUT")) return;
    std::string utf8 = Utf16ToUtf8(text);
    std::fwrite(utf8.data(), 1, utf8.size(), stderr);
}

}  // namespace halvex
