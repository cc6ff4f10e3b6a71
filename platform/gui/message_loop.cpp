// The UI thread's loop: sent and posted messages, input, paint, timers, capture and
// mouse-leave tracking. The tooltips it drives are in tooltips.cpp.
#include "platform/gui/message_loop.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>

#include "platform/gui/backend.h"
#include "platform/gui/controls.h"
#include "platform/gui/tooltips.h"
#include "platform/gui/window_tree.h"

namespace halvex {

using namespace wintree;

namespace {

// One message sent from another thread. It lives on the sender's stack, and the queue holds only a
// pointer to it, so the sender must stay blocked until `done` is set. Both `result` and `done` are
// written under the loop's mutex.
struct SentMessage {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result = 0;
    bool done = false;
};

// A posted message is copied into the queue because its sender does not wait. Nothing here keeps
// alive whatever wParam or lParam may point to.
struct PostedMessage {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// `interval` is in milliseconds and `due` is an absolute time on the backend's clock, the one
// Now() reads.
struct Timer {
    HWND hwnd;
    UINT_PTR id;
    UINT interval;
    std::uint64_t due;
};

// The loop's whole state, in two halves. The queues and `alive` are touched only under `mutex`;
// the rest has no lock and relies on being used from the UI thread alone. Windows are kept as
// handles, not pointers, so a destroyed one is noticed when Find() returns null.
struct Loop {
    // Shared with other threads.
    std::mutex mutex;
    // One condition variable serves all waiting senders, so it is signalled with notify_all and
    // each sender checks its own `done`.
    std::condition_variable doneCv;
    std::deque<SentMessage*> sent;
    std::deque<PostedMessage> posted;
    // The windows that exist, so that another thread's send to a window that is gone
    // returns at once instead of waiting for a UI thread that may be waiting for it.
    std::unordered_set<HWND> alive;

    // UI thread only.
    std::deque<InputEvent> input;
    std::vector<Timer> timers;
    HWND capture = nullptr;
    HWND focus = nullptr;
    HWND tracked = nullptr;
    // In screen coordinates, as of the last mouse event handled.
    CPoint cursor;
    WPARAM buttons = 0;  // MK_LBUTTON, MK_MBUTTON, MK_RBUTTON held now
    TooltipState tooltips;
};

Loop& TheLoop() {
    static Loop loop;
    return loop;
}

// The plain globals below are written once, inside the call_once, before `g_initialised` is stored
// with release order. A thread that reads that flag as true with acquire order therefore sees the
// final `g_uiThread`.
std::once_flag g_initOnce;
std::atomic<bool> g_initialised{false};
std::thread::id g_uiThread;
Backend* g_backend = nullptr;
std::string g_initError;

Backend* Ui() { return g_backend; }

std::uint64_t Now() { return g_backend ? g_backend->NowMs() : 0; }

}  // namespace

// Only the first call does the work. A failure is remembered: later calls return false again with
// the same reason, and no second attempt is made. The first caller becomes the UI thread even when
// no backend was found.
bool InitWindowSystem(std::string* error) {
    std::call_once(g_initOnce, [] {
        g_uiThread = std::this_thread::get_id();
        g_backend = GetBackend(&g_initError);
        if (!g_backend) std::fprintf(stderr, "halvexupdate: %s\n", g_initError.c_str());
        g_initialised.store(true, std::memory_order_release);
    });
    if (!g_backend && error) *error = g_initError;
    return g_backend != nullptr;
}

bool IsUiThread() {
    // Until the window system is set up there is no UI thread to hand work to, so any caller
    // counts as being on it and its calls run directly.
    if (!g_initialised.load(std::memory_order_acquire)) return true;
    return std::this_thread::get_id() == g_uiThread;
}

// ---- sending and posting -----------------------------------------------------------

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!window) return 0;
    if (IsUiThread()) {
        // On the UI thread the handler runs here as a plain nested call, ahead of anything still
        // queued.
        WindowData* w = Find(window);
        return w ? Dispatch(w, message, wParam, lParam) : 0;
    }
    Loop& loop = TheLoop();
    SentMessage sent{window, message, wParam, lParam};
    {
        std::lock_guard lock(loop.mutex);
        // The check and the push share one lock. ForgetWindow takes the same lock, so it has
        // either already removed the window, and we return 0, or it finds this entry in the queue
        // and answers it. With two separate locks the entry could be queued just after the window
        // went.
        if (!loop.alive.contains(window)) return 0;
        loop.sent.push_back(&sent);
    }
    if (Ui()) Ui()->Wake();
    std::unique_lock lock(loop.mutex);
    // The predicate covers an answer that came before the wait began, as well as spurious wake-ups
    // and answers meant for other senders.
    loop.doneCv.wait(lock, [&] { return sent.done; });
    return sent.result;
}

// TRUE means queued, not handled. A null window is accepted: the entry wakes the loop and is then
// dropped by HandleOnePosted.
BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Loop& loop = TheLoop();
    {
        std::lock_guard lock(loop.mutex);
        if (window && !loop.alive.contains(window)) return FALSE;
        loop.posted.push_back({window, message, wParam, lParam});
    }
    if (Ui()) Ui()->Wake();
    return TRUE;
}

// Passing the address of `call` works because SendMessage returns only once the message has been
// answered. If the window no longer exists, the call is not run.
void wintree::RunOnUi(HWND window, const std::function<void()>& call) {
    SendMessage(window, WM_HALVEX_INVOKE, 0, reinterpret_cast<LPARAM>(&call));
}

namespace {

// Empties the queue, taking one entry at a time. The lock is not held during Dispatch, because a
// handler may post messages itself, and that takes the same non-recursive mutex. Each entry is
// removed before it is dispatched, so a nested loop started by the handler does not meet it again.
bool HandleSentMessages() {
    Loop& loop = TheLoop();
    bool any = false;
    for (;;) {
        SentMessage* sent = nullptr;
        {
            std::lock_guard lock(loop.mutex);
            if (loop.sent.empty()) break;
            sent = loop.sent.front();
            loop.sent.pop_front();
        }
        LRESULT result = 0;
        if (WindowData* w = Find(sent->hwnd)) result = Dispatch(w, sent->message, sent->wParam, sent->lParam);
        {
            std::lock_guard lock(loop.mutex);
            // Once `done` is set and the lock is released, the sender may return and its
            // SentMessage cease to exist, so `sent` must not be touched after this block.
            sent->result = result;
            sent->done = true;
        }
        loop.doneCv.notify_all();
        any = true;
    }
    return any;
}

bool HandleOnePosted() {
    Loop& loop = TheLoop();
    PostedMessage posted{};
    {
        std::lock_guard lock(loop.mutex);
        if (loop.posted.empty()) return false;
        // Copied and removed before dispatch, for a handler such as one that opens a modal dialog
        // runs the loop again from inside.
        posted = loop.posted.front();
        loop.posted.pop_front();
    }
    if (posted.hwnd) {
        if (WindowData* w = Find(posted.hwnd)) Dispatch(w, posted.message, posted.wParam, posted.lParam);
    }
    return true;
}

}  // namespace

// Until this is called, PostMessage to the window returns FALSE and a send from another thread
// returns 0.
void wintree::RememberWindow(HWND window) {
    Loop& loop = TheLoop();
    std::lock_guard lock(loop.mutex);
    loop.alive.insert(window);
}

// Removes every trace of a window from the loop: queued messages, timers, capture, focus, tracking
// and tooltip. It must run on the UI thread, since everything after the locked block is state
// without a lock.
void wintree::ForgetWindow(HWND window) {
    Loop& loop = TheLoop();
    {
        std::lock_guard lock(loop.mutex);
        loop.alive.erase(window);
        for (auto it = loop.sent.begin(); it != loop.sent.end();) {
            // Senders still waiting on this window are answered with 0; otherwise they would block
            // for good.
            if ((*it)->hwnd == window) {
                (*it)->result = 0;
                (*it)->done = true;
                it = loop.sent.erase(it);
            } else {
                ++it;
            }
        }
        std::erase_if(loop.posted, [&](const PostedMessage& m) { return m.hwnd == window; });
    }
    loop.doneCv.notify_all();
    std::erase_if(loop.timers, [&](const Timer& t) { return t.hwnd == window; });
    if (loop.capture == window) {
        loop.capture = nullptr;
        // The capture is dropped without a WM_CAPTURECHANGED, as the window that would receive it
        // is going away.
        if (Ui()) Ui()->Capture(nullptr);
    }
    if (loop.focus == window) loop.focus = nullptr;
    if (loop.tracked == window) loop.tracked = nullptr;
    ForgetTooltip(window);
}

// ---- timers ------------------------------------------------------------------------

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapseMs) {
    return OnUi(window, [&]() -> UINT_PTR {
        if (!Find(window)) return 0;
        Loop& loop = TheLoop();
        // A timer with the same window and id is replaced, so setting it again restarts the
        // countdown.
        std::erase_if(loop.timers, [&](const Timer& t) { return t.hwnd == window && t.id == id; });
        // An interval of 0 becomes 1, so a new timer is due strictly after the present: set at
        // 1000 with 0, it is due at 1001.
        UINT interval = std::max<UINT>(elapseMs, 1);
        loop.timers.push_back({window, id, interval, Now() + interval});
        return id;
    });
}

// Returns whether there was such a timer. WM_TIMER is dispatched straight from the list and not
// queued, so the loop delivers none for this timer afterwards.
BOOL KillTimer(HWND window, UINT_PTR id) {
    return OnUi(window, [&]() -> BOOL {
        return std::erase_if(TheLoop().timers,
                             [&](const Timer& t) { return t.hwnd == window && t.id == id; }) > 0;
    });
}

// Unlike SetTimer, this neither replaces an earlier timer with the same id nor checks the window,
// and it does not switch threads: call it on the UI thread.
void wintree::StartLayerTimer(HWND window, UINT_PTR id, UINT delayMs) {
    TheLoop().timers.push_back({window, id, delayMs, Now() + delayMs});
}

// Matches by id alone, whichever window the timers belong to.
void wintree::StopLayerTimers(UINT_PTR id) {
    std::erase_if(TheLoop().timers, [&](const Timer& t) { return t.id == id; });
}

// Empty when there are no timers. The time may already have passed, which RunMessageLoop turns
// into a wait of 0.
std::optional<std::uint64_t> wintree::NextTimerDue() {
    std::optional<std::uint64_t> next;
    for (const Timer& t : TheLoop().timers)
        if (!next || t.due < *next) next = t.due;
    return next;
}

namespace {

bool HandleDueTimers() {
    Loop& loop = TheLoop();
    // Read once for the whole pass. A fired timer is moved to at least now + 1, so it cannot come
    // up again in this pass and the loop ends.
    const std::uint64_t now = Now();
    bool any = false;
    for (;;) {
        auto due = std::min_element(loop.timers.begin(), loop.timers.end(),
                                    [](const Timer& a, const Timer& b) { return a.due < b.due; });
        if (due == loop.timers.end() || due->due > now) break;
        // A copy, because the handler may add or remove timers and so invalidate `due`. The next
        // time is set before the handler runs, so a nested loop does not fire it again at once.
        // With interval 100 and due 1000: at 1030 the next is 1100, on the old grid; at 1250 it is
        // 1251, the missed times being skipped.
        Timer timer = *due;
        // The next time from the time it was due, so a clock that moves in steps fires
        // the timer at each of its times; a late loop does not fire it twice.
        due->due = std::max(timer.due + timer.interval, now + 1);
        // The tooltip timer fires once: it is removed before the tooltip is shown.
        if (timer.id == kTooltipTimer) {
            StopLayerTimers(kTooltipTimer);
            ShowTooltip();
        } else if (WindowData* w = Find(timer.hwnd)) {
            Dispatch(w, WM_TIMER, timer.id, 0);
        }
        any = true;
    }
    return any;
}

}  // namespace

// ---- capture, focus, mouse tracking ----------------------------------------------------

HWND SetCapture(HWND window) {
    return OnUi(window, [&]() -> HWND {
        Loop& loop = TheLoop();
        HWND previous = loop.capture;
        WindowData* w = Find(window);
        if (!w) return previous;
        // The old holder is told while it still has the capture, so GetCapture() inside its
        // handler returns its own handle.
        if (previous && previous != window) {
            if (WindowData* p = Find(previous)) Dispatch(p, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(window));
        }
        loop.capture = window;
        if (Ui()) Ui()->Capture(TopLevel(w)->hwnd);
        return previous;
    });
}

BOOL ReleaseCapture() {
    if (!IsUiThread()) return FALSE;
    Loop& loop = TheLoop();
    HWND previous = loop.capture;
    // Cleared before the notice goes out, so a handler that calls ReleaseCapture() again finds no
    // holder and causes no second notice.
    loop.capture = nullptr;
    if (Ui()) Ui()->Capture(nullptr);
    if (previous) {
        if (WindowData* p = Find(previous)) Dispatch(p, WM_CAPTURECHANGED, 0, 0);
    }
    return TRUE;
}

HWND GetCapture() { return IsUiThread() ? TheLoop().capture : nullptr; }

HWND SetFocus(HWND window) {
    return OnUi(window, [&]() -> HWND {
        Loop& loop = TheLoop();
        HWND previous = loop.focus;
        WindowData* w = Find(window);
        if (!w || previous == window) return previous;
        // The focus is recorded twice: for the loop, which is what GetFocus() reports, and in the
        // top-level window, which is where HandleKey looks for the target of keys.
        loop.focus = window;
        TopLevel(w)->focus = window;
        if (previous) {
            if (WindowData* p = Find(previous)) Dispatch(p, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
        }
        // Looked up again because the WM_KILLFOCUS handler may have destroyed the window.
        if (Find(window)) Dispatch(w, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
        return previous;
    });
}

HWND GetFocus() { return IsUiThread() ? TheLoop().focus : nullptr; }

// Only one window is tracked at a time, a newer request replacing the older. A request is used up
// by its notice, so a window must ask again after each WM_MOUSELEAVE.
BOOL TrackMouseEvent(LPTRACKMOUSEEVENT track) {
    if (!track || !IsUiThread()) return FALSE;
    Loop& loop = TheLoop();
    if (track->dwFlags & TME_CANCEL) {
        if (loop.tracked == track->hwndTrack) loop.tracked = nullptr;
        return TRUE;
    }
    if (!(track->dwFlags & TME_LEAVE)) return TRUE;
    WindowData* w = Find(track->hwndTrack);
    if (!w) return FALSE;
    // Already outside: the notice comes at once, as in Windows.
    CPoint screen = ScreenOrigin(w);
    CRect area(screen, CSize(w->rect.Width(), w->rect.Height()));
    WindowData* top = TopLevel(w);
    CPoint inTop = loop.cursor - top->rect.TopLeft();
    // Being inside the rectangle is not enough: if HitTest finds a child or another window of the
    // tree at that point, the pointer counts as outside `w`.
    if (!area.PtInRect(loop.cursor) || HitTest(top, inTop) != w) {
        PostMessage(track->hwndTrack, WM_MOUSELEAVE, 0, 0);
        return TRUE;
    }
    loop.tracked = track->hwndTrack;
    return TRUE;
}

CPoint wintree::CursorPos() { return TheLoop().cursor; }

TooltipState& wintree::LoopTooltips() { return TheLoop().tooltips; }

// ---- input -------------------------------------------------------------------------

void wintree::QueueInput(const InputEvent& event) { TheLoop().input.push_back(event); }

namespace {

WindowData* TopAtScreen(CPoint screen) {
    for (WindowData* top : TopOrder()) {
        // Tooltips are passed over, so the window beneath one still gets the mouse.
        if (!(top->style & WS_VISIBLE) || top->cls == WindowClass::Tooltip) continue;
        CRect area = top->rect;
        // The region is relative to the window and is moved to the screen before the test: for a
        // window at (100, 50), a region of (0, 0, 200, 80) becomes (100, 50, 300, 130).
        if (top->region) {
            CRect r = *top->region;
            r.OffsetRect(top->rect.left, top->rect.top);
            area = area & r;
        }
        if (area.PtInRect(screen)) return top;
    }
    return nullptr;
}

// The mouse-button flag of an X-style button number (1 left, 2 middle, 3 right).
WPARAM ButtonFlag(int button) {
    switch (button) {
        case 1: return MK_LBUTTON;
        case 2: return MK_MBUTTON;
        case 3: return MK_RBUTTON;
        default: return 0;
    }
}

UINT ButtonMessage(int button, bool down) {
    switch (button) {
        case 1: return down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
        case 2: return down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
        default: return down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    }
}

// The pointer is no longer over `under`: a tracked window hears of it.
void EndHover(const WindowData* under) {
    Loop& loop = TheLoop();
    if (loop.tracked && (!under || under->hwnd != loop.tracked)) {
        // Posted, not dispatched, so the handler does not run in the middle of the current event.
        // A round takes posted messages before input, so the notice still arrives ahead of the
        // next input event.
        PostMessage(loop.tracked, WM_MOUSELEAVE, 0, 0);
        loop.tracked = nullptr;
    }
}

void HandleMouse(const InputEvent& e, CPoint screen) {
    Loop& loop = TheLoop();
    loop.cursor = screen;
    WindowData* top = TopAtScreen(screen);
    WindowData* under = top ? HitTest(top, screen - top->rect.TopLeft()) : nullptr;

    EndHover(under);
    if (e.kind == InputEvent::Kind::MouseMove) {
        UpdateTooltip(under && IsEnabledChain(TopLevel(under)) ? under : nullptr);
    } else {
        HideTooltip();
    }

    // The held buttons are updated before any early return, so they stay right even when the event
    // reaches no window. It also means a button-down message carries its own button's flag and a
    // button-up message does not.
    if (e.kind == InputEvent::Kind::ButtonDown) loop.buttons |= ButtonFlag(e.button);
    if (e.kind == InputEvent::Kind::ButtonUp) loop.buttons &= ~ButtonFlag(e.button);
    // The window with the capture gets every mouse event, wherever the pointer is. It also skips
    // the test for a disabled owner and is not brought to the front by a press.
    WindowData* target = loop.capture ? Find(loop.capture) : under;
    if (!target) return;
    if (!loop.capture && !(IsEnabledChain(TopLevel(target)))) return;  // owner of a modal window
    if (e.kind == InputEvent::Kind::ButtonDown && !loop.capture) BringToFront(TopLevel(target));

    WPARAM flags = loop.buttons;
    if (e.control) flags |= MK_CONTROL;
    if (e.shift) flags |= MK_SHIFT;
    // Example: one notch down, wheel = -1, gives -120, stored as 0xFF88 in the high word; the
    // receiver reads it back as a signed 16-bit value.
    if (e.kind == InputEvent::Kind::Wheel) {
        // As Windows sends it: the notches in the high word, the point on the screen.
        const auto delta = static_cast<WORD>(static_cast<short>(e.wheel * WHEEL_DELTA));
        Dispatch(target, WM_MOUSEWHEEL, MAKEWPARAM(static_cast<WORD>(flags), delta), MAKELPARAM(screen.x, screen.y));
        return;
    }
    // Under capture the point may lie outside the target and be negative. MAKELPARAM keeps the low
    // 16 bits and GET_X_LPARAM restores the sign: -5 travels as 0xFFFB.
    CPoint client = screen - ScreenOrigin(target);
    UINT message = WM_MOUSEMOVE;
    if (e.kind == InputEvent::Kind::ButtonDown) message = ButtonMessage(e.button, true);
    if (e.kind == InputEvent::Kind::ButtonUp) message = ButtonMessage(e.button, false);
    Dispatch(target, message, flags, MAKELPARAM(client.x, client.y));
}

// Keys go first to PreTranslateMessage from the focused window up to its top-level
// window (as MFC walks the tree), then to the dialog keys, then to the focused window.
void HandleKey(const InputEvent& e) {
    WindowData* top = ActiveTop();
    if (!top) return;
    WindowData* target = Find(top->focus);
    // When the remembered focus is gone or now belongs to another top-level window, the active
    // window itself takes the key.
    if (!target || TopLevel(target) != top) target = top;
    MSG msg{target->hwnd, e.kind == InputEvent::Kind::KeyDown ? WM_KEYDOWN : WM_KEYUP, e.key, 0};
    for (HWND h = target->hwnd; h;) {
        WindowData* w = Find(h);
        if (!w) return;
        // The parent is read before PreTranslateMessage runs, because that call may destroy the
        // window.
        HWND parent = w->parent ? w->parent->hwnd : nullptr;
        if (w->object && w->object->PreTranslateMessage(&msg)) return;
        h = parent;
    }
    if (!Find(top->hwnd)) return;
    if (e.kind == InputEvent::Kind::KeyDown && top->cls == WindowClass::Dialog) {
        if ((e.key == VK_RETURN || e.key == VK_ESCAPE) && DialogKey(top, e.key)) return;
        if (DialogNavigate(top, e.key, e.shift)) return;
    }
    // The target comes from `msg`, which PreTranslateMessage received by pointer and may have
    // changed, and it is looked up again in case it was destroyed meanwhile.
    target = Find(msg.hwnd);
    if (target) Dispatch(target, msg.message, e.key, 0);
}

// The window manager moved a top-level window: the layer's rectangle follows, so that
// centring and hit-testing use where it really is. Its size stays the layer's own.
void MovedFromOutside(WindowData* top, const InputEvent& e) {
    // A report of the position already known sends no WM_MOVE.
    if (top->rect.TopLeft() == CPoint(e.x, e.y)) return;
    top->rect.MoveToXY(e.x, e.y);
    Dispatch(top, WM_MOVE, 0, MAKELPARAM(e.x, e.y));
}

// The window manager asks to close a top-level window: WM_CLOSE, as from the system
// menu; an owner disabled under its modal dialog takes no input, and this is input.
void CloseRequested(WindowData* top) {
    if (!IsEnabledChain(top)) return;
    Dispatch(top, WM_CLOSE, 0, 0);
}

bool HandleOneInput() {
    Loop& loop = TheLoop();
    if (loop.input.empty()) return false;
    InputEvent e = loop.input.front();
    // Removed before it is handled, since the handler may run a nested loop. The function returns
    // true for any event taken, even one that is then ignored.
    loop.input.pop_front();
    switch (e.kind) {
        case InputEvent::Kind::KeyDown:
        case InputEvent::Kind::KeyUp: HandleKey(e); return true;
        case InputEvent::Kind::Moved:
            if (WindowData* top = Find(e.top)) MovedFromOutside(top, e);
            return true;
        case InputEvent::Kind::Close:
            if (WindowData* top = Find(e.top)) CloseRequested(top);
            return true;
        case InputEvent::Kind::Leave:
            EndHover(nullptr);
            UpdateTooltip(nullptr);
            return true;
        case InputEvent::Kind::Activate:
            // The system made a window active (the user switched to it): it comes to the
            // front and takes the keys, unless it is an owner disabled under its dialog.
            if (WindowData* top = Find(e.top); top && IsEnabledChain(top)) BringToFront(top);
            return true;
        default: break;
    }
    CPoint screen(e.x, e.y);
    // With `top` set, the point is relative to that window: (10, 5) in a window at (300, 200) is
    // (310, 205) on the screen. Without it, the point is already in screen coordinates. An event
    // for a window that is gone is dropped.
    if (e.top) {
        WindowData* top = Find(e.top);
        if (!top) return true;
        screen = top->rect.TopLeft() + screen;
    }
    HandleMouse(e, screen);
    return true;
}

// ---- paint -------------------------------------------------------------------------

bool NeedsPaint(const WindowData* w) {
    // A hidden window ends the search for its whole subtree. PaintTree skips it as well, so its
    // invalid area does not keep the loop busy.
    if (!(w->style & WS_VISIBLE)) return false;
    if (!w->invalid.IsRectEmpty()) return true;
    for (const WindowData* c : w->children)
        if (NeedsPaint(c)) return true;
    return false;
}

// Paints a window and then its children. `inherited` is the part the parent has just painted over,
// in this window's own coordinates; it is repainted, and erased first, even if nothing here was
// invalid.
void PaintTree(WindowData* w, CRect inherited) {
    if (!(w->style & WS_VISIBLE) || w->destroyed) return;
    HWND hwnd = w->hwnd;
    CRect update;
    update.UnionRect(w->invalid, inherited);
    const bool erase = w->erase || !inherited.IsRectEmpty();
    // Cleared before the handlers run, so an area invalidated during painting is kept for a later
    // round, and a handler that never validates does not cause endless repainting.
    w->invalid.SetRectEmpty();
    w->erase = false;
    update = update & CRect(0, 0, w->rect.Width(), w->rect.Height());
    if (!update.IsRectEmpty()) {
        // Points at a local variable, so it holds only during the two dispatches below.
        w->paintClip = &update;
        if (erase) {
            CDC dc(TopLevel(w)->surface.get());
            SetUpDC(dc, w, &update);
            Dispatch(w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(&dc), 0);
        }
        if (Find(hwnd)) Dispatch(w, WM_PAINT, 0, 0);
        if (!Find(hwnd)) return;
        w->paintClip = nullptr;
        MarkChanged(w);
    }
    // Children bottom to top; a parent without WS_CLIPCHILDREN painted over them.
    std::vector<HWND> children;
    // Children are stored topmost first, so the reversed walk paints the topmost last. Handles are
    // collected because painting may destroy or reparent children while we go through them.
    for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) children.push_back((*it)->hwnd);
    for (HWND ch : children) {
        WindowData* c = Find(ch);
        if (!c || c->parent != w) continue;
        CRect passOn;
        if (!(w->style & WS_CLIPCHILDREN) && !update.IsRectEmpty()) {
            // Example: update (0, 0, 100, 100) and a child at (80, 80, 150, 120) overlap in (80,
            // 80, 100, 100), which becomes (0, 0, 20, 20) for the child.
            passOn = update & c->rect;
            passOn.OffsetRect(-c->rect.left, -c->rect.top);
        }
        PaintTree(c, passOn);
    }
}

bool PaintAll() {
    bool any = false;
    std::vector<HWND> tops;
    for (WindowData* top : TopOrder()) tops.push_back(top->hwnd);
    for (HWND h : tops) {
        WindowData* top = Find(h);
        if (top && NeedsPaint(top)) {
            PaintTree(top, CRect());
            any = true;
        }
    }
    return any;
}

void PresentChanged() {
    if (!Ui()) return;
    for (WindowData* top : TopOrder()) {
        if (top->surfaceChanged && top->surface) {
            // The mark is also cleared for a hidden window, whose surface is not presented.
            top->surfaceChanged = false;
            if (top->style & WS_VISIBLE) Ui()->Present(top->hwnd, *top->surface);
        }
    }
}

// The shown top-level windows, topmost first, each with the texts of its shown
// controls: when the loop can wait for nothing more, this says which dialog or message
// box was left open and what it said.
void PrintOpenWindows() {
    for (WindowData* top : TopOrder()) {
        if (!IsShown(top)) continue;
        std::string line = "  open: \"" + Utf16ToUtf8(top->text) + "\"";
        for (auto it = top->children.rbegin(); it != top->children.rend(); ++it)
            if (IsShown(*it) && !(*it)->text.empty()) line += " | " + Utf16ToUtf8((*it)->text);
        std::fprintf(stderr, "%s\n", line.c_str());
    }
}

// Sent messages are all handled first; after that only the first kind of work found is done.
// Painting therefore waits until no posted message or input is left, and timers until nothing
// needs paint.
bool OneRound() {
    bool any = HandleSentMessages();
    if (HandleOnePosted()) any = true;
    else if (HandleOneInput()) any = true;
    else if (PaintAll()) any = true;
    else if (HandleDueTimers()) any = true;
    PresentChanged();
    return any;
}

}  // namespace

// Paints the whole top-level window that contains `window`, with everything invalid in it, and
// presents it without waiting for the next round.
void wintree::PaintNow(HWND window) {
    WindowData* w = Find(window);
    if (!w) return;
    WindowData* top = TopLevel(w);
    if (NeedsPaint(top)) PaintTree(top, CRect());
    PresentChanged();
}

bool PumpPendingMessages() {
    if (!InitWindowSystem()) return false;
    return OneRound();
}

void RunUntilIdle() {
    if (!InitWindowSystem()) return;
    while (OneRound()) {
    }
}

void RunMessageLoop(const std::function<bool()>& done) {
    if (!InitWindowSystem()) return;
    while (!done()) {
        if (OneRound()) continue;
        int timeout = -1;
        if (auto next = NextTimerDue()) {
            std::uint64_t now = Now();
            // A timer due at 5000 when it is 4200 gives a wait of 800 ms; -1 stands when there is
            // no timer. The cap of 60000 keeps the value within an int, and waking early only
            // costs another round.
            timeout = *next <= now ? 0 : static_cast<int>(std::min<std::uint64_t>(*next - now, 60000));
        }
        {
            Loop& loop = TheLoop();
            std::lock_guard lock(loop.mutex);
            // Another thread may have queued something since the round ended. Whatever is queued
            // after this check is followed by a Wake() from its sender.
            if (!loop.sent.empty() || !loop.posted.empty()) continue;
        }
        bool alive = Ui()->Wait(timeout, [](const InputEvent& e) { QueueInput(e); });
        // No input, wake-up or timer can come any more, so `done` could never turn true. The open
        // windows are printed and the process ends instead of hanging.
        if (!alive) {
            std::fprintf(stderr, "halvexupdate: the %s window loop has nothing left to wait for\n", Ui()->Name());
            PrintOpenWindows();
            std::abort();
        }
    }
}

}  // namespace halvex
