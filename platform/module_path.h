// GetModuleFileNameW: the full Windows path of the running program file.
#pragma once

#include "platform/text.h"

namespace halvex {

// The path as GetModuleFileNameW fills a buffer of `capacity` units: cut to capacity - 1.
WString GetModuleFileName(std::size_t capacity = 260);

}  // namespace halvex
