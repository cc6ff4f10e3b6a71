/*
 * Asks the shell for a folder by its CSIDL number and converts the wide path it fills in; the two
 * public functions differ only in that number.
 */
#include "platform/known_folders.h"

#include <windows.h>
#include <shlobj.h>

#include "platform/win_text.h"

namespace halvex {
namespace {

std::optional<WString> FolderPath(int csidl) {
    wchar_t path[MAX_PATH] = {};
    // Success with an empty path also counts as no folder.
    if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path)) || path[0] == 0)
        return std::nullopt;
    return FromWide(path, wcslen(path));
}

}  // namespace

std::optional<WString> GetPersonalFolder() { return FolderPath(CSIDL_PERSONAL); }

std::optional<WString> GetProgramFilesFolder() { return FolderPath(CSIDL_PROGRAM_FILES); }

}  // namespace halvex
