// Starting a file as a program, and the Unix mode an archive entry carries. Windows
// starts any file whose type is a program; a POSIX system starts only a file with the
// execute permission, which files written by the installer do not get. Windows files
// have no mode bits at all.
#pragma once

#include <optional>

#include "platform/code_file.h"

namespace halvex {

// Lets everyone who may read the open file also execute it: the file itself, not whatever
// its path names now. False when the permissions cannot be changed (Windows: nothing to
// do, true).
bool AllowExecute(const CodeFile& file);

// chmod: the read, write and execute bits (0777) of the file at the Windows path. False
// when they cannot be set (Windows: nothing to do, true).
bool SetFileMode(WStringView windowsPath, unsigned mode);

// stat: those bits of the file, or nothing when it cannot be asked (always on Windows).
std::optional<unsigned> FileMode(WStringView windowsPath);

}  // namespace halvex
