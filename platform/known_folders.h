// Special folders (SHGetSpecialFolderLocation + SHGetPathFromIDListW). The Windows form
// asks SHGetFolderPathW.
#pragma once

#include <optional>

#include "platform/text.h"

namespace halvex {

// CSIDL_PERSONAL: the user's documents folder as a Windows path, or nothing when it
// cannot be determined. On Linux: XDG_DOCUMENTS_DIR (environment, then user-dirs.dirs),
// else ~/Documents, with the home folder from $HOME or else the password database.
std::optional<WString> GetPersonalFolder();

// CSIDL_PROGRAM_FILES (0x26): the folder of installed programs as a Windows path.
// On Linux always "C:\Program Files"; a 32-bit program on 64-bit Windows gets
// "C:\Program Files (x86)".
std::optional<WString> GetProgramFilesFolder();

}  // namespace halvex
