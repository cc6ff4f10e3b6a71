// Starting a file as a program. Windows starts any file whose type is a program; a
// POSIX system starts only a file with the execute permission, which files written by
// the installer do not get.
#pragma once

#include "platform/code_file.h"

namespace halvex {

// Lets everyone who may read the open file also execute it: the file itself, not whatever
// its path names now. False when the permissions cannot be changed (Windows: nothing to
// do, true).
bool AllowExecute(const CodeFile& file);

}  // namespace halvex
