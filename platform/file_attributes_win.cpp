#include "platform/file_attributes.h"

#include <windows.h>

#include "platform/win_text.h"

namespace halvex {

// Windows starts a program by its file type; there is no execute bit to give.
bool AllowExecute(const CodeFile& file) { return file.valid(); }

bool SetFileMode(WStringView /*windowsPath*/, unsigned /*mode*/) { return true; }

std::optional<unsigned> FileMode(WStringView /*windowsPath*/) { return std::nullopt; }

// Windows has no file-size signal: a write beyond a limit already fails.
void ReportFileSizeLimitAsWriteError() {}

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
