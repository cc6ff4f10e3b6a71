// SHCreateDirectoryExW: a folder with all missing intermediate folders.
#pragma once

#include "platform/text.h"

namespace halvex {

inline constexpr int kErrorSuccess = 0;
inline constexpr int kErrorFileNotFound = 2;
inline constexpr int kErrorPathNotFound = 3;
inline constexpr int kErrorAccessDenied = 5;
inline constexpr int kErrorAlreadyExists = 183;
inline constexpr int kErrorFilenameExcedRange = 206;

// 0 when created, 183 when the folder already exists, another Windows error otherwise
// (5 for missing rights, 3 when a part of the path is a file or cannot be made).
int CreateDirectoryTree(WStringView windowsPath);

// CreateDirectoryTree for a folder only its user may change (the install root of a user
// without administrator rights): the last folder, when it is made, gets an access list
// of its own that does not take the parent's (on Windows the drive root gives every
// signed-in user the right to change what is made below it): the user, the local system
// and the administrators have full control, the other users read and run
// (platform/private_access_win.h). Here its mode is rwxr-xr-x. A folder that is there
// already is left as it is (183).
int CreatePrivateDirectoryTree(WStringView windowsPath);

}  // namespace halvex
