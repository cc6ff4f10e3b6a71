// Opening a web page in a browser: the browser program the caller names when it is
// installed, else the desktop's default browser.
#pragma once

#include "platform/text.h"

namespace halvex {

#ifndef _WIN32
// The desktop's opener of web addresses, looked up on PATH.
inline constexpr char16_t kDefaultBrowserOpener[] = u"xdg-open";

// `preferred` (a Windows path) when a file is there, else kDefaultBrowserOpener.
WString BrowserProgram(WStringView preferred);
#endif

// Opens `url` with the program at `preferred` (a Windows path) when a file is there,
// the address its only parameter (ShellExecuteW "open", not waited for). Else the
// desktop's default browser opens it: on Linux kDefaultBrowserOpener with the address;
// on Windows the shell opens the address itself, and only an http or https address,
// since the shell would start any program or document that it names. Greater than 32
// when started, as ShellExecuteW.
int OpenWebPage(WStringView preferred, WStringView url);

}  // namespace halvex
