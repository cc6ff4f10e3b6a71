// Special folders (SHGetSpecialFolderLocation + SHGetPathFromIDListW).
#pragma once

#include <optional>

#include "platform/text.h"

namespace halvex {

// CSIDL_PERSONAL: the user's documents folder as a Windows path, or nothing when it
// cannot be determined. Here: XDG_DOCUMENTS_DIR (environment, then user-dirs.dirs),
// else ~/Documents.
std::optional<WString> GetPersonalFolder();

}  // namespace halvex
