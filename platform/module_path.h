// GetModuleFileNameW: the full Windows path of the running program file (on Windows read
// whole, however long, then cut as the caller's buffer would cut it).
#pragma once

#include "platform/text.h"

// <windows.h> makes GetModuleFileName a macro for the W call; this name is ours.
#undef GetModuleFileName

namespace halvex {

// The path as GetModuleFileNameW fills a buffer of `capacity` units: cut to capacity - 1.
WString GetModuleFileName(std::size_t capacity = 260);

}  // namespace halvex
