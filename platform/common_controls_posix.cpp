#include "platform/common_controls.h"

namespace halvex {

// Every control here is the window layer's own.
void InitCommonControlClasses() {}

}  // namespace halvex
