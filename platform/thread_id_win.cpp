#include "platform/thread_id.h"

#include <windows.h>

namespace halvex {

uint32_t GetCurrentThreadId() { return ::GetCurrentThreadId(); }

}  // namespace halvex
