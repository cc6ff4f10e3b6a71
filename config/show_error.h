// The keyed error message: shows the error that a language key names. The message
// dialog installs the handler that shows it; until one is installed the key goes to the
// debugger output.
#pragma once

#include <functional>

#include "platform/text.h"

namespace halvex {

using ShowErrorHandler = std::function<void(WStringView key)>;

// Replaces the process-wide handler; an empty handler restores the default.
void SetShowErrorHandler(ShowErrorHandler handler);

// Shows the error named by `key` ("errormsg1" ... "errormsg4") and returns when it has
// been shown.
void ShowError(WStringView key);

}  // namespace halvex
