/*
 * Lets the tests look at and act on windows as a separate X client. The search by name yields a
 * window id, which the other functions take; ids belong to the server, so one found over one
 * connection works over the next. Every function opens its own connection and closes it before
 * returning, so nothing is shared between calls.
 */
#include "tests/gui/x11_window_name.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace halvex::test {

unsigned long FindXWindowByName(const std::string& name) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 0;
    const Atom netWmName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    unsigned long found = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count && !found; ++i) {
            Atom type = 0;
            int format = 0;
            unsigned long items = 0;
            unsigned long after = 0;
            unsigned char* value = nullptr;
            // The length counts 32-bit units, so up to 4096 bytes of the name are read. A window
            // without the property still gives Success, but a null value.
            if (XGetWindowProperty(display, children[i], netWmName, 0, 1024, False, utf8, &type, &format, &items,
                                   &after, &value) == Success &&
                value) {
                if (format == 8 && std::string(reinterpret_cast<const char*>(value), items) == name) found = children[i];
                XFree(value);
            }
        }
        if (children) XFree(children);
    }
    XCloseDisplay(display);
    return found;
}

bool ReadXWindowHints(unsigned long window, XWindowHints& hints) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    Atom* protocols = nullptr;
    int count = 0;
    const Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    if (XGetWMProtocols(display, window, &protocols, &count)) {
        for (int i = 0; i < count; ++i)
            if (protocols[i] == deleteWindow) hints.deleteWindowProtocol = true;
        XFree(protocols);
    }
    Window owner = 0;
    if (XGetTransientForHint(display, window, &owner)) hints.transientFor = owner;
    XSizeHints size{};
    long supplied = 0;
    // This result alone decides the return value; a missing protocol list or owner just leaves the
    // caller's fields as they were.
    const bool ok = XGetWMNormalHints(display, window, &size, &supplied) != 0;
    // The limits mean something only when their flags are set. Minimum and maximum both 300x200
    // give a fixed size; a maximum of 400x200 does not, though width is still 300.
    if (ok && (size.flags & PMinSize) && (size.flags & PMaxSize)) {
        hints.fixedSize = size.min_width == size.max_width && size.min_height == size.max_height;
        hints.width = size.min_width;
        hints.height = size.min_height;
    }
    XCloseDisplay(display);
    return ok;
}

bool SendDeleteWindow(unsigned long window) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server sends the event to the client that created the window.
    const bool sent = XSendEvent(display, window, False, NoEventMask, &event) != 0;
    XCloseDisplay(display);  // flushes
    return sent;
}

bool MoveXWindow(unsigned long window, int x, int y) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    XMoveWindow(display, window, x, y);
    // Waits until the server has handled the move; the window's own client learns of it later, so
    // callers poll for the new position.
    XSync(display, False);
    XCloseDisplay(display);
    return true;
}

}  // namespace halvex::test
