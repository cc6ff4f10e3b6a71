// OutputDebugStringW: on Windows the call itself (a debugger, or a viewer of debug
// output, shows the text). On Linux: standard error when HALVEX_DEBUG_OUTPUT is set,
// else nowhere.
#pragma once

#include "platform/text.h"

// <windows.h> makes OutputDebugString a macro for the W call; this name is ours.
#undef OutputDebugString

namespace halvex {

void OutputDebugString(WStringView text);

}  // namespace halvex
