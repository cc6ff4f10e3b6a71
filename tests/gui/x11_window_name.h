// Finding a top-level X window by the name the x11 backend gives it, apart from the
// tests so that Xlib's macros (None, Status, ...) stay out of GoogleTest's way.
#pragma once

#include <string>

namespace halvex::test {

// The id of the child of the root window of $DISPLAY whose _NET_WM_NAME (UTF8_STRING)
// is `name`; 0 when there is none or the display cannot be opened. (xprop -name and
// XFetchName look only at a WM_NAME of type STRING.)
unsigned long FindXWindowByName(const std::string& name);

}  // namespace halvex::test
