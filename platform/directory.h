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

}  // namespace halvex
