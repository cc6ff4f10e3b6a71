#include "tests/gui/x11_window_name.h"

#include <X11/Xlib.h>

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

}  // namespace halvex::test
