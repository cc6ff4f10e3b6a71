// Opening a web page in a browser: the browser program the caller names when it is
// installed, else the desktop's default browser.
#pragma once

#include "platform/text.h"

namespace halvex {

// The desktop's opener of web addresses, looked up on PATH.
inline constexpr char16_t kDefaultBrowserOpener[] = u"xdg-open";

// `preferred` (a Windows path) when a file is there, else kDefaultBrowserOpener.
WString BrowserProgram(WStringView preferred);

}  // namespace halvex
