// FindFirstFileW / FindNextFileW: existence tests and folder listings.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/text.h"

namespace halvex {

// WIN32_FIND_DATAW, the parts in use.
struct FindData {
    WString fileName;       // the name without its folder
    bool directory = false; // FILE_ATTRIBUTE_DIRECTORY
    uint64_t fileSize = 0;  // nFileSizeHigh:nFileSizeLow; 0 for folders
};

// The entries a Windows path pattern matches. A pattern whose last part is "*" or "*.*"
// lists that folder: "." and ".." first, then every entry (a symbolic link is listed as
// a file of size 0, as Windows lists a link, and never followed). Any other pattern
// names one file or folder. False, with nothing found, when the listing cannot be
// started (no such file, no such folder, no right to read it).
bool FindFiles(WStringView pattern, std::vector<FindData>& found);

// True when `pattern` lists a folder ("...\*" or "...\*.*"); `folder` is then its
// folder part with the closing "\".
bool IsListingPattern(WStringView pattern, WStringView& folder);

// FindFirstFileW as an existence test: true when a file or folder is at the path.
bool PathExists(WStringView windowsPath);

}  // namespace halvex
