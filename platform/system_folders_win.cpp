#include "platform/system_folders.h"

#include <windows.h>

#include "platform/path.h"
#include "platform/win_text.h"

namespace halvex {

// Windows has both folders; nothing is made. A 32-bit program's writes to the system
// folder land in the folder Windows redirects them to (SysWOW64 on 64-bit Windows).
bool EnsureSystemFolders() {
    const DWORD attributes = GetFileAttributesW(ToWide(kSystemFolder).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace halvex
