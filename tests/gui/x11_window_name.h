// Finding a top-level X window by the name the x11 backend gives it, apart from the
// tests so that Xlib's macros (None, Status, ...) stay out of GoogleTest's way.
#pragma once

#include <string>

namespace halvex::test {

// The id of the child of the root window of $DISPLAY whose _NET_WM_NAME (UTF8_STRING)
// is `name`; 0 when there is none or the display cannot be opened. (xprop -name and
// XFetchName look only at a WM_NAME of type STRING.)
unsigned long FindXWindowByName(const std::string& name);

// What a window manager sees of a window, and what it does to it: each opens its own
// connection to $DISPLAY, like another X client. False when the display or the
// property is missing.
struct XWindowHints {
    bool deleteWindowProtocol = false;  // WM_PROTOCOLS holds WM_DELETE_WINDOW
    unsigned long transientFor = 0;     // WM_TRANSIENT_FOR
    bool fixedSize = false;             // WM_NORMAL_HINTS: minimum = maximum = size
    int width = 0;
    int height = 0;
};
bool ReadXWindowHints(unsigned long window, XWindowHints& hints);
// The close button of a window manager: a WM_DELETE_WINDOW client message.
bool SendDeleteWindow(unsigned long window);
// A move from outside, as a window manager or a user's tool makes it.
bool MoveXWindow(unsigned long window, int x, int y);

}  // namespace halvex::test
