// GetModuleFileNameW: the full Windows path of the running program file (on Windows read
// whole, up to the system's longest path, then cut as the caller's buffer would cut it).
#pragma once

#include "platform/text.h"

// <windows.h> makes GetModuleFileName a macro for the W call; this name is ours.
#undef GetModuleFileName

namespace halvex {

// A capacity that holds every path whole: the system's longest (32,767 units) and its
// terminator.
inline constexpr std::size_t kWholePathCapacity = 32768;

// The path as GetModuleFileNameW fills a buffer of `capacity` units: cut to capacity - 1.
WString GetModuleFileName(std::size_t capacity = 260);

}  // namespace halvex
