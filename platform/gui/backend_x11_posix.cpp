// The x11 backend: one borderless X window per top-level window, named with the
// window's text, with the window's icons, showing the window's pixel buffer; mouse and
// keys from the X server. Towards the window manager: WM_DELETE_WINDOW is advertised and
// reported as a close request, a dialog is transient for its owner, a fixed-size window
// says so in its size hints, and a move from outside is reported. A lost connection
// ends the process through DisplayLost().
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <vector>

#include "platform/gui/backend.h"

namespace halvex {

namespace {

// The backend's record for one top-level window, held in windows_ under its HWND. WindowCreated
// fills it in, and the events that reach Handle keep mapped and requested up to date.
struct NativeWindow {
    Window window = 0;
    // Borrowed, not owned: Present stores the caller's address and later Expose and MapNotify
    // events read through it, so that Surface has to stay alive until the next Present or until
    // the window is destroyed.
    const Surface* pixels = nullptr;  // the last pixels shown, for Expose
    // Follows MapNotify and UnmapNotify, not the call to WindowShown, because anything drawn
    // before the server has mapped the window would be lost.
    bool mapped = false;
    bool fixedSize = true;
    // Positions this side asked for whose ConfigureNotify has not come back yet: those
    // events say nothing new and may be older than the window's rectangle.
    std::deque<std::pair<int, int>> requested;
};

// Set once the connection has broken: from then on no call goes to Xlib, which would
// only report the same error again.
bool g_lost = false;

// Xlib calls this, on the UI thread, when the connection breaks; it must not return.
int OnIoError(Display*) {
    // Set before DisplayLost(), so that a backend call made while the process shuts down returns
    // early and does not enter Xlib again.
    g_lost = true;
    DisplayLost();
}

// Requests from the window layer become Xlib calls here, and Wait turns X events back into
// InputEvents. Each window is known by its HWND on one side and its X id on the other, and the two
// maps at the end of the class translate between them.
class X11Backend final : public Backend {
public:
    // Takes over the connection: the destructor closes it. The caller should ask Usable() before
    // creating windows, since the constructor accepts whatever default visual the screen has.
    X11Backend(Display* display) : display_(display) {
        screen_ = DefaultScreen(display_);
        root_ = RootWindow(display_, screen_);
        visual_ = DefaultVisual(display_, screen_);
        depth_ = DefaultDepth(display_, screen_);
        utf8_ = XInternAtom(display_, "UTF8_STRING", False);
        netWmName_ = XInternAtom(display_, "_NET_WM_NAME", False);
        netWmIcon_ = XInternAtom(display_, "_NET_WM_ICON", False);
        motifHints_ = XInternAtom(display_, "_MOTIF_WM_HINTS", False);
        wmProtocols_ = XInternAtom(display_, "WM_PROTOCOLS", False);
        wmDeleteWindow_ = XInternAtom(display_, "WM_DELETE_WINDOW", False);
        // Xlib keeps one such handler for the whole process, not one per connection, which is why
        // the handler and its flag are outside the class.
        XSetIOErrorHandler(&OnIoError);
        gc_ = XCreateGC(display_, root_, 0, nullptr);
        if (pipe(wakePipe_) == 0) {
            // Both ends must be non-blocking: DrainWakePipe reads until nothing is left, and would
            // hang on the last read otherwise, while Wake must not stall when the pipe is full.
            for (int fd : wakePipe_) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        }
    }

    ~X11Backend() override {
        close(wakePipe_[0]);
        close(wakePipe_[1]);
        // The pipe is ours and is closed in either case, but after a loss even freeing the GC or
        // closing the display would go through the broken connection.
        if (g_lost) return;
        for (auto& [hwnd, native] : windows_) XDestroyWindow(display_, native.window);
        XFreeGC(display_, gc_);
        XCloseDisplay(display_);
    }

    // Put hands the Surface's pixels to the server unconverted, so the visual has to use the same
    // layout: red in bits 16 to 23, green in 8 to 15, blue in 0 to 7. With any other layout the
    // colours would come out wrong.
    bool Usable(std::string* error) const {
        if (depth_ != 24 || visual_->c_class != TrueColor || visual_->red_mask != 0xFF0000 ||
            visual_->green_mask != 0xFF00 || visual_->blue_mask != 0xFF) {
            if (error) *error = "the X display needs a 24-bit TrueColor visual";
            return false;
        }
        return true;
    }

    const char* Name() const override { return "x11"; }
    int ScreenWidth() const override { return DisplayWidth(display_, screen_); }
    int ScreenHeight() const override { return DisplayHeight(display_, screen_); }

    // Creates the X window without showing it; WindowShown maps it later. The owner has to have
    // been created before its dialog, because it is looked up in windows_, and an owner not found
    // there just leaves the window without a transient hint.
    void WindowCreated(HWND top, const WString& title, int x, int y, int cx, int cy,
                       const TopLevelInfo& info) override {
        if (g_lost) return;
        XSetWindowAttributes attributes{};
        attributes.background_pixel = 0;
        attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                                KeyPressMask | KeyReleaseMask | StructureNotifyMask | LeaveWindowMask;
        // X refuses a window with a zero width or height, so an empty rectangle becomes one pixel.
        // SizeHints and WindowMoved apply the same minimum.
        Window window = XCreateWindow(display_, root_, x, y, static_cast<unsigned>(std::max(cx, 1)),
                                      static_cast<unsigned>(std::max(cy, 1)), 0, depth_, InputOutput, visual_,
                                      CWBackPixel | CWEventMask, &attributes);
        // No frame from the window manager: the windows draw their own.
        long hints[5] = {2, 0, 0, 0, 0};
        // Format 32 makes Xlib read the data as an array of long even where long has 64 bits, so
        // hints must not become an array of int.
        XChangeProperty(display_, window, motifHints_, motifHints_, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(hints), 5);
        XSetWMProtocols(display_, window, &wmDeleteWindow_, 1);
        if (auto owner = windows_.find(info.owner); owner != windows_.end())
            XSetTransientForHint(display_, window, owner->second.window);
        // The entry must exist before WindowTitle runs, which finds the window through Native and
        // would otherwise do nothing. WindowTitle also flushes, sending the requests queued above.
        NativeWindow& native = windows_[top];
        native.window = window;
        native.fixedSize = info.fixedSize;
        byWindow_[window] = top;
        SizeHints(native, x, y, cx, cy);
        WindowTitle(top, title);
    }

    void WindowDestroyed(HWND top) override {
        if (g_lost) return;
        auto it = windows_.find(top);
        if (it == windows_.end()) return;
        // The X id goes first, so events for this window that are still queued no longer find an
        // HWND in Handle and are dropped.
        byWindow_.erase(it->second.window);
        XDestroyWindow(display_, it->second.window);
        windows_.erase(it);
        XFlush(display_);
    }

    void WindowMoved(HWND top, int x, int y, int cx, int cy) override {
        if (g_lost) return;
        if (NativeWindow* n = Native(top)) {
            // The hints go out before the resize: a fixed-size window still carries its old size
            // as minimum and maximum, and a window manager could hold it to that.
            SizeHints(*n, x, y, cx, cy);
            // A request that changes nothing gets no answer: forget the oldest ones.
            if (n->requested.size() >= 16) n->requested.pop_front();
            // Remembered so that Configured can tell the echo of this move from one made by the
            // user. Without it the program's own moves would be reported back to it as input.
            n->requested.emplace_back(x, y);
            XMoveResizeWindow(display_, n->window, x, y, static_cast<unsigned>(std::max(cx, 1)),
                              static_cast<unsigned>(std::max(cy, 1)));
            XFlush(display_);
        }
    }

    void WindowShown(HWND top, bool visible) override {
        if (g_lost) return;
        if (NativeWindow* n = Native(top)) {
            if (visible) XMapRaised(display_, n->window);
            else XUnmapWindow(display_, n->window);
            XFlush(display_);
        }
    }

    // Sets the title twice, as WM_NAME and as _NET_WM_NAME, for window managers that read only one
    // of them. The length is in bytes of UTF-8, not in characters, and leaves out the terminating
    // zero.
    void WindowTitle(HWND top, const WString& title) override {
        if (g_lost) return;
        if (NativeWindow* n = Native(top)) {
            std::string name = Utf16ToUtf8(title);
            auto* bytes = reinterpret_cast<const unsigned char*>(name.c_str());
            const int length = static_cast<int>(name.size());
            XChangeProperty(display_, n->window, XA_WM_NAME, utf8_, 8, PropModeReplace, bytes, length);
            XChangeProperty(display_, n->window, netWmName_, utf8_, 8, PropModeReplace, bytes, length);
            XFlush(display_);
        }
    }

    // _NET_WM_ICON: for each image its width, its height, then its pixels as ARGB, rows
    // top-down. Xlib takes 32-bit properties as arrays of long.
    void WindowIcons(HWND top, const std::vector<const IconImage*>& icons) override {
        if (g_lost) return;
        NativeWindow* n = Native(top);
        if (!n) return;
        // One array holds the images back to back. A 16 by 16 icon takes 2 + 256 = 258 items, and
        // the count given to Xlib is in items, not bytes. An empty list removes the property, so
        // that no old icon stays behind.
        std::vector<unsigned long> data;
        for (const IconImage* icon : icons) {
            data.push_back(static_cast<unsigned long>(icon->width));
            data.push_back(static_cast<unsigned long>(icon->height));
            data.insert(data.end(), icon->argb.begin(), icon->argb.end());
        }
        if (data.empty()) {
            XDeleteProperty(display_, n->window, netWmIcon_);
        } else {
            XChangeProperty(display_, n->window, netWmIcon_, XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
        }
        XFlush(display_);
    }

    // May come before the window is mapped: Put then draws nothing, and the MapNotify handler
    // paints the remembered pixels.
    void Present(HWND top, const Surface& pixels) override {
        if (g_lost) return;
        NativeWindow* n = Native(top);
        if (!n) return;
        n->pixels = &pixels;
        Put(*n);
    }

    // While the pointer is grabbed, motion and buttons keep coming to this window even outside its
    // edges. A null or unknown HWND releases the grab.
    void Capture(HWND top) override {
        if (g_lost) return;
        if (NativeWindow* n = top ? Native(top) : nullptr) {
            XGrabPointer(display_, n->window, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                         GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
        } else {
            XUngrabPointer(display_, CurrentTime);
        }
        XFlush(display_);
    }

    // Counts from the steady clock, so differences between two calls stay right when the system
    // time is changed. The value is no time of day.
    std::uint64_t NowMs() override {
        using namespace std::chrono;
        return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }

    // Runs on the UI thread: sleeps until X input, a Wake or the timeout, then passes on what has
    // queued up. A negative timeout waits without limit. Returning does not mean that an event was
    // delivered.
    bool Wait(int timeoutMs, const std::function<void(const InputEvent&)>& deliver) override {
        if (g_lost) {
            // Only wake-ups are left; short waits, so a loop run after the loss can
            // watch its own deadline.
            pollfd wake{wakePipe_[0], POLLIN, 0};
            poll(&wake, 1, timeoutMs < 0 ? 100 : std::min(timeoutMs, 100));
            DrainWakePipe();
            return true;
        }
        // Xlib may already have read events from the socket into its own queue, where poll cannot
        // see them, so the queue is checked before sleeping. XPending also flushes requests still
        // waiting to be sent.
        if (XPending(display_) == 0) {
            pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
            poll(fds, 2, timeoutMs);
            // When events were already queued, the poll is skipped and a wake-up byte stays in the
            // pipe. The next poll then returns at once, so the wake-up is not lost.
            if (fds[1].revents & POLLIN) DrainWakePipe();
        }
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            Handle(event, deliver);
        }
        return true;
    }

    // Touches only the pipe and no Xlib state. If the pipe is full the write fails, which does no
    // harm: the bytes already in it will end the next poll. Several wake-ups before a drain count
    // as one.
    void Wake() override {
        const char byte = 1;
        [[maybe_unused]] auto written = write(wakePipe_[1], &byte, 1);
    }

private:
    void DrainWakePipe() {
        char buffer[64];
        while (read(wakePipe_[0], buffer, sizeof buffer) > 0) {
        }
    }

    // The position asked for, and for a fixed-size window the one size it may have.
    void SizeHints(const NativeWindow& n, int x, int y, int cx, int cy) {
        XSizeHints size{};
        // The user flags, rather than the program ones, ask the window manager to keep this
        // position and not to place the window itself.
        size.flags = USPosition | USSize;
        size.x = x;
        size.y = y;
        size.width = std::max(cx, 1);
        size.height = std::max(cy, 1);
        if (n.fixedSize) {
            size.flags |= PMinSize | PMaxSize;
            size.min_width = size.max_width = size.width;
            size.min_height = size.max_height = size.height;
        }
        XSetWMNormalHints(display_, n.window, &size);
    }

    // A ConfigureNotify: where the window is now on the root window (a reparenting window
    // manager reports it relative to its frame), unless this side asked for just that.
    void Configured(NativeWindow& n, const XConfigureEvent& event, InputEvent& input,
                    const std::function<void(const InputEvent&)>& deliver) {
        int x = event.x;
        int y = event.y;
        Window child = 0;
        // Asks the server for the origin of the client area in root coordinates, which replaces
        // the event's own x and y. This is a round trip and gives the position as it is now, not
        // as it was when the event was sent.
        XTranslateCoordinates(display_, n.window, root_, 0, 0, &x, &y, &child);
        auto ours = std::find(n.requested.begin(), n.requested.end(), std::make_pair(x, y));
        if (ours != n.requested.end()) {
            // Drops the match and the older requests before it, which the server has already gone
            // past. With (10,10), (20,20), (30,30) waiting and the window at (20,20), only (30,30)
            // stays.
            n.requested.erase(n.requested.begin(), ours + 1);
            return;
        }
        input.kind = InputEvent::Kind::Moved;
        input.x = x;
        input.y = y;
        input.cx = event.width;
        input.cy = event.height;
        deliver(input);
    }

    // The pointer leads into a std::map, so adding other windows does not move it; it ends when
    // WindowDestroyed erases the entry.
    NativeWindow* Native(HWND top) {
        auto it = windows_.find(top);
        return it == windows_.end() ? nullptr : &it->second;
    }

    // Sends the whole buffer, whichever part was exposed. Nothing is drawn while there are no
    // pixels or the window is unmapped.
    void Put(NativeWindow& n) {
        if (!n.pixels || n.pixels->IsEmpty() || !n.mapped) return;
        auto* data = const_cast<char*>(reinterpret_cast<const char*>(n.pixels->Data()));
        // The XImage only points at the Surface's memory and copies nothing, which is why the row
        // length must be the Surface's own Stride().
        XImage* image = XCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0, data,
                                     static_cast<unsigned>(n.pixels->Width()), static_cast<unsigned>(n.pixels->Height()),
                                     32, n.pixels->Stride());
        if (!image) return;
        image->byte_order = LSBFirst;
        XPutImage(display_, n.window, gc_, image, 0, 0, 0, 0, static_cast<unsigned>(n.pixels->Width()),
                  static_cast<unsigned>(n.pixels->Height()));
        // XDestroyImage frees the data it points at, so the pointer has to be cleared first or the
        // Surface's memory would be freed under its owner.
        image->data = nullptr;  // the pixels belong to the window
        XDestroyImage(image);
        XSync(display_, False);  // on screen before anyone looks
    }

    // Returns 0 for a key the program has no use for, and Handle then drops the event. Letters
    // come out as capitals, so XK_q gives 'Q'; digits and capitals have the same values on both
    // sides.
    static UINT VirtualKey(KeySym key) {
        switch (key) {
            case XK_Return:
            case XK_KP_Enter: return VK_RETURN;
            case XK_Escape: return VK_ESCAPE;
            case XK_space: return VK_SPACE;
            case XK_Tab:
            case XK_ISO_Left_Tab: return VK_TAB;
            case XK_Prior: return VK_PRIOR;
            case XK_Next: return VK_NEXT;
            case XK_Home: return VK_HOME;
            case XK_End: return VK_END;
            case XK_Left: return VK_LEFT;
            case XK_Up: return VK_UP;
            case XK_Right: return VK_RIGHT;
            case XK_Down: return VK_DOWN;
            default: break;
        }
        if (key >= XK_a && key <= XK_z) return static_cast<UINT>('A' + (key - XK_a));
        if (key >= XK_A && key <= XK_Z) return static_cast<UINT>(key);
        if (key >= XK_0 && key <= XK_9) return static_cast<UINT>(key);
        return 0;
    }

    // Turns one X event into at most one InputEvent. Nothing touches the window's entry after
    // deliver returns, and that must stay so: the receiver may destroy the window in the call.
    void Handle(XEvent& event, const std::function<void(const InputEvent&)>& deliver) {
        auto it = byWindow_.find(event.xany.window);
        if (it == byWindow_.end()) return;
        HWND top = it->second;
        InputEvent input;
        input.top = top;
        switch (event.type) {
            case Expose:
                // The count tells how many Expose events of the same series still follow. As Put
                // redraws everything, one call at the last of them is enough.
                if (event.xexpose.count == 0) {
                    if (NativeWindow* n = Native(top)) Put(*n);
                }
                return;
            case MapNotify:
                if (NativeWindow* n = Native(top)) {
                    n->mapped = true;
                    // The server rejects focus for a window that is not viewable, so the request
                    // waits for this event and is not made in WindowShown.
                    XSetInputFocus(display_, n->window, RevertToParent, CurrentTime);
                    Put(*n);
                }
                return;
            case UnmapNotify:
                if (NativeWindow* n = Native(top)) n->mapped = false;
                return;
            case ButtonPress:
            case ButtonRelease:
                // Buttons 4 and 5 are the wheel's notches away from and towards the user.
                if (event.xbutton.button == Button4 || event.xbutton.button == Button5) {
                    // Each notch arrives as a press and a release; counting both would scroll
                    // twice.
                    if (event.type != ButtonPress) return;
                    input.kind = InputEvent::Kind::Wheel;
                    input.wheel = event.xbutton.button == Button4 ? 1 : -1;
                    input.x = event.xbutton.x;
                    input.y = event.xbutton.y;
                    input.control = (event.xbutton.state & ControlMask) != 0;
                    input.shift = (event.xbutton.state & ShiftMask) != 0;
                    deliver(input);
                    return;
                }
                if (event.xbutton.button > 3) return;
                input.kind = event.type == ButtonPress ? InputEvent::Kind::ButtonDown : InputEvent::Kind::ButtonUp;
                input.x = event.xbutton.x;
                input.y = event.xbutton.y;
                input.button = static_cast<int>(event.xbutton.button);
                input.control = (event.xbutton.state & ControlMask) != 0;
                input.shift = (event.xbutton.state & ShiftMask) != 0;
                deliver(input);
                return;
            case MotionNotify:
                input.kind = InputEvent::Kind::MouseMove;
                // Relative to the window, also during Capture, so the values can be negative or
                // beyond its size.
                input.x = event.xmotion.x;
                input.y = event.xmotion.y;
                input.control = (event.xmotion.state & ControlMask) != 0;
                input.shift = (event.xmotion.state & ShiftMask) != 0;
                deliver(input);
                return;
            case KeyPress:
            case KeyRelease: {
                // Index 0 asks for the key's symbol without modifiers, so Shift+A and A give the
                // same key and Shift is reported only in the flag below.
                UINT key = VirtualKey(XLookupKeysym(&event.xkey, 0));
                if (!key) return;
                input.kind = event.type == KeyPress ? InputEvent::Kind::KeyDown : InputEvent::Kind::KeyUp;
                input.key = key;
                input.control = (event.xkey.state & ControlMask) != 0;
                input.shift = (event.xkey.state & ShiftMask) != 0;
                deliver(input);
                return;
            }
            case ConfigureNotify:
                if (NativeWindow* n = Native(top)) Configured(*n, event.xconfigure, input, deliver);
                return;
            case ClientMessage:
                if (event.xclient.message_type == wmProtocols_ &&
                    static_cast<Atom>(event.xclient.data.l[0]) == wmDeleteWindow_) {
                    // Only a request: the window stays until the receiver has it destroyed through
                    // WindowDestroyed.
                    input.kind = InputEvent::Kind::Close;
                    deliver(input);
                }
                return;
            case LeaveNotify:
                // Starting or ending a grab also produces crossing events, with another mode.
                // Those must not count as the mouse leaving, or Capture itself would cause a
                // Leave.
                if (event.xcrossing.mode != NotifyNormal) return;
                input.kind = InputEvent::Kind::Leave;
                deliver(input);
                return;
            default:
                return;
        }
    }

    Display* display_;
    int screen_ = 0;
    Window root_ = 0;
    Visual* visual_ = nullptr;
    int depth_ = 0;
    Atom utf8_ = 0;
    Atom netWmName_ = 0;
    Atom netWmIcon_ = 0;
    Atom motifHints_ = 0;
    Atom wmProtocols_ = 0;
    Atom wmDeleteWindow_ = 0;
    GC gc_ = nullptr;
    int wakePipe_[2] = {-1, -1};
    std::map<HWND, NativeWindow> windows_;
    // The inverse of windows_. WindowCreated and WindowDestroyed change both maps together, and
    // Handle depends on their agreement.
    std::map<Window, HWND> byWindow_;
};

}  // namespace

// Returns null when no display opens or its visual does not fit, and writes the reason to error if
// one is given. In the second case the backend already exists, and its destructor closes the
// connection.
std::unique_ptr<Backend> MakeX11Backend(std::string* error) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        const char* name = std::getenv("DISPLAY");
        if (error) *error = std::string("cannot open the X display \"") + (name ? name : "") + "\"";
        return nullptr;
    }
    auto backend = std::make_unique<X11Backend>(display);
    if (!backend->Usable(error)) return nullptr;
    return backend;
}

}  // namespace halvex
