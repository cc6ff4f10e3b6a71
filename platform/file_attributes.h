// What a file or a disk allows beside its bytes: a program's execute right and an
// archive entry's mode, the process's file-size limit, the room left on a disk.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/code_file.h"
#include "platform/text.h"

namespace halvex {

// Starting a file as a program, and the Unix mode an archive entry carries. Windows
// starts any file whose type is a program; a POSIX system starts only a file with the
// execute permission, which files written by the installer do not get. Windows files
// have no mode bits at all.
// Lets everyone who may read the open file also execute it: the file itself, not whatever
// its path names now. False when the permissions cannot be changed (Windows: nothing to
// do, true).
bool AllowExecute(const CodeFile& file);

// chmod: the read, write and execute bits (0777) of the file at the Windows path. False
// when they cannot be set (Windows: nothing to do, true).
bool SetFileMode(WStringView windowsPath, unsigned mode);

// stat: those bits of the file, or nothing when it cannot be asked (always on Windows).
std::optional<unsigned> FileMode(WStringView windowsPath);

// A write beyond the process's file-size limit (RLIMIT_FSIZE) ends the process with
// SIGXFSZ unless the signal is ignored; Windows has no such signal, a write just fails.
// From now on a write beyond the limit fails with an error the caller sees.
void ReportFileSizeLimitAsWriteError();

// GetDiskFreeSpaceExW: the room left on the disk that holds a folder.
// The bytes the calling user may still write on the disk of `folder` (a Windows path);
// a folder that does not exist yet counts as on the disk of its nearest existing parent.
// False when the disk cannot be asked.
bool GetDiskFreeSpaceExW(WStringView folder, uint64_t& freeBytesAvailable);

}  // namespace halvex
