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

// A path that names its own root ("\..." or "/...") without a drive: on Windows that root
// is the current drive's, so the path depends on where the process runs; on Linux it is a
// Linux path from the file-system root.
#ifdef _WIN32
inline constexpr bool kRootedPathIsAbsolute = false;
#else
inline constexpr bool kRootedPathIsAbsolute = true;
#endif

// True for a path that does not depend on the current folder: from a drive's root
// ("X:\..."), a share ("\\server\..."), and on Linux a Linux path ("/..." or "\...").
// False for an empty or relative path, for "X:" and "X:name" (from drive X's current
// folder), and on Windows for "\name" (from the current drive's root).
bool IsAbsolutePath(WStringView windowsPath);

// False for a file or folder name that Windows does not keep as it is written: one ending
// in a dot or a blank (Windows drops them, so "name." and "name " are "name"), and a DOS
// device name (CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM0 to COM9 and LPT0 to LPT9, also
// with the digits ¹ ² ³), in any case, also with an extension or a stream after it and
// with dots and blanks before those ("NUL.dll", "aux .txt", "COM1.tar.gz"): Windows opens
// the device for such a name in any folder. False for an empty name too.
bool IsKeptName(WStringView name);

// True when every component of the path is a kept name (the separators of a share or a
// root, and a leading drive "X:", are not components).
bool HasOnlyKeptNames(WStringView windowsPath);

// GetFullPathNameW for a path that is not absolute (IsAbsolutePath): the path taken from
// the current folder, with "." and ".." folded away. An absolute path comes back as it
// is. "C:x" is taken from drive C's current folder: on Linux, where a process has one
// current folder, that is the current folder when it lies on drive C, else drive C's
// root; "\x" on Windows from the current drive's root. The current folder reaches the
// logic on Linux as every Linux path does: "Z:\...", or "C:\..." below drive C's folder.
// Nothing for an empty path or when the current folder cannot be learnt.
std::optional<WString> ResolveAgainstCurrentFolder(WStringView windowsPath);

// POSIX path -> Windows path: below drive C's folder it is "C:\...", else "Z:\...".
WString FromPosixPath(std::string_view posixPath);

}  // namespace halvex
