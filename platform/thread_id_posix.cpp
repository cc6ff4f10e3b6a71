#include "platform/thread_id.h"

#include <unistd.h>

namespace halvex {

uint32_t GetCurrentThreadId() { return static_cast<uint32_t>(gettid()); }

}  // namespace halvex
