#include "platform/process_info.h"

#include <windows.h>

#include <vector>

#include "platform/win_text.h"

// The names are ours (platform/process_info.h).
#undef GetModuleFileName
#undef OutputDebugString

namespace halvex {

uint32_t GetCurrentThreadId() { return ::GetCurrentThreadId(); }

WString GetModuleFileName(std::size_t capacity) {
    // A buffer that was too small comes back full and cut; it grows until the path fits,
    // so a long path (up to the system's 32,767 units) is read whole.
    std::vector<wchar_t> buffer(MAX_PATH);
    while (true) {
        const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return WString();
        if (length < buffer.size()) {
            const WString path = FromWide(buffer.data(), length);
            return WString(CutUnits(path, capacity == 0 ? 0 : capacity - 1));
        }
        if (buffer.size() >= kWholePathCapacity) return WString();
        buffer.resize(buffer.size() * 2);
    }
}

void OutputDebugString(WStringView text) { ::OutputDebugStringW(ToWide(text).c_str()); }

}  // namespace halvex
