/*
 * Reads the /proc/self/exe link, using readlink's count because it writes no terminator, and cuts
 * the converted path to leave room for one.
 */
#include "platform/module_path.h"

#include <unistd.h>

#include <climits>

#include "platform/path.h"

namespace halvex {

WString GetModuleFileName(std::size_t capacity) {
    char buffer[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return WString();
    WString path = FromPosixPath(std::string_view(buffer, static_cast<std::size_t>(n)));
    return WString(CutUnits(path, capacity == 0 ? 0 : capacity - 1));
}

}  // namespace halvex
