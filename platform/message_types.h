// The value types of a window message (UINT, WPARAM, LPARAM, LRESULT) and WM_USER, the
// first number free for a program's own messages, with the sizes and numbers Windows
// gives them. They sit below the window layer so that the engine, which sends its
// progress as window messages (engine/window_messages.h), needs nothing of that layer.
#pragma once

#include <cstdint>

namespace halvex {

using UINT = unsigned int;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

inline constexpr UINT WM_USER = 0x0400;

}  // namespace halvex
