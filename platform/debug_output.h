// OutputDebugStringW. Here: standard error when HALVEX_DEBUG_OUTPUT is set, else nowhere.
#pragma once

#include "platform/text.h"

namespace halvex {

void OutputDebugString(WStringView text);

}  // namespace halvex
