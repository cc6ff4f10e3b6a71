// Windows paths at the operating-system edge. The logic builds Windows paths ("\"
// separators, drive letters). On Linux they are mapped to POSIX paths the way Wine does:
// drive C: is the folder HALVEX_DRIVE_C, Z: is "/", any other drive X: is the folder
// HALVEX_DRIVE_X when set, else "drive_x" beside drive C's folder. A path without a
// drive letter is a Linux path with "\" read as "/". On Windows the logic's path is the
// real path: the POSIX form is only its UTF-8 text with "/" separators.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/text.h"

namespace halvex {

// The Windows system folders as the logic sees them.
inline constexpr char16_t kWindowsFolder[] = u"C:\\Windows";
inline constexpr char16_t kSystemFolder[] = u"C:\\Windows\\system32";

// Windows path -> POSIX path (UTF-8).
std::string ToPosixPath(WStringView windowsPath);

// The path for std::filesystem and the C++ streams: the mapped POSIX path on Linux, the
// wide path itself on Windows (a narrow path there would go through the ANSI code page
// and garble names outside it).
std::filesystem::path FileSystemPath(WStringView windowsPath);

// The other way: a std::filesystem path as the logic's Windows path.
WString WindowsPathOf(const std::filesystem::path& path);

// True when the path begins with a drive letter and ":".
bool HasDriveLetter(WStringView windowsPath);

// True for a path from a drive's root ("X:...") or from the file-system root ("\..."
// or "/..."); false for an empty or relative path.
bool IsAbsolutePath(WStringView windowsPath);

// GetFullPathNameW for a path that does not start from a root of its own: the path taken
// from the current folder, with "." and ".." folded away. A path from a root comes back
// as it is. On Windows "\x" (from the current drive's root) and "C:x" (from drive C's
// current folder) are taken from the current folder too; on Linux they start from a
// root, and the current folder reaches the logic as every Linux path does: "Z:\...", or
// "C:\..." below drive C's folder. Nothing for an empty path or when the current folder
// cannot be learnt.
std::optional<WString> ResolveAgainstCurrentFolder(WStringView windowsPath);

// POSIX path -> Windows path: below drive C's folder it is "C:\...", else "Z:\...".
WString FromPosixPath(std::string_view posixPath);

}  // namespace halvex
