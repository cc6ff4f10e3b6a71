// GetCurrentThreadId: the system's number of the calling thread.
#pragma once

#include <cstdint>

namespace halvex {

uint32_t GetCurrentThreadId();

}  // namespace halvex
