#include "platform/disk_space.h"

#include <windows.h>

#include "platform/win_text.h"

namespace halvex {

bool GetDiskFreeSpaceExW(WStringView folder, uint64_t& freeBytesAvailable) {
    freeBytesAvailable = 0;
    // A folder not made yet is asked about through its nearest existing parent.
    for (WString path(folder); !path.empty();) {
        ULARGE_INTEGER available{};
        if (::GetDiskFreeSpaceExW(ToWide(path).c_str(), &available, nullptr, nullptr)) {
            freeBytesAvailable = available.QuadPart;
            return true;
        }
        while (!path.empty() && (path.back() == u'\\' || path.back() == u'/')) path.pop_back();
        const std::size_t separator = path.find_last_of(u"\\/");
        if (separator == WString::npos) return false;
        path.resize(separator + 1);  // "C:\" keeps its separator
    }
    return false;
}

}  // namespace halvex
