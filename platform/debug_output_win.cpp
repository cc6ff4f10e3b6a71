#include "platform/debug_output.h"

#include <windows.h>

#include "platform/win_text.h"

#undef OutputDebugString  // the name is ours (platform/debug_output.h)

namespace halvex {

void OutputDebugString(WStringView text) { ::OutputDebugStringW(ToWide(text).c_str()); }

}  // namespace halvex
