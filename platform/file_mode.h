// Starting a file as a program. Windows starts any file whose type is a program; a
// POSIX system starts only a file with the execute permission, which files written by
// the installer do not get.
#pragma once

#include "platform/text.h"

namespace halvex {

// Lets everyone who may read the file at `windowsPath` also execute it. False when the
// permissions cannot be changed (Windows: nothing to do, true).
bool AllowExecute(WStringView windowsPath);

}  // namespace halvex
