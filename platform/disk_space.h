// GetDiskFreeSpaceExW: the room left on the disk that holds a folder.
#pragma once

#include <cstdint>

#include "platform/text.h"

namespace halvex {

// The bytes the calling user may still write on the disk of `folder` (a Windows path);
// a folder that does not exist yet counts as on the disk of its nearest existing parent.
// False when the disk cannot be asked.
bool GetDiskFreeSpaceExW(WStringView folder, uint64_t& freeBytesAvailable);

}  // namespace halvex
