// What the running process knows of itself: the calling thread's number, the program
// file's path and the debugger output.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/text.h"

// <windows.h> makes GetModuleFileName and OutputDebugString macros for the W calls; these
// names are ours.
#undef GetModuleFileName
#undef OutputDebugString

namespace halvex {

// GetCurrentThreadId: the system's number of the calling thread.
uint32_t GetCurrentThreadId();

// GetModuleFileNameW: the full Windows path of the running program file (on Windows read
// whole, up to the system's longest path, then cut as the caller's buffer would cut it).
// A capacity that holds every path whole: the system's longest (32,767 units) and its
// terminator.
inline constexpr std::size_t kWholePathCapacity = 32768;

// The path as GetModuleFileNameW fills a buffer of `capacity` units: cut to capacity - 1.
WString GetModuleFileName(std::size_t capacity = 260);

// OutputDebugStringW: on Windows the call itself (a debugger, or a viewer of debug
// output, shows the text). On Linux: standard error when HALVEX_DEBUG_OUTPUT is set,
// else nowhere.
void OutputDebugString(WStringView text);

}  // namespace halvex
