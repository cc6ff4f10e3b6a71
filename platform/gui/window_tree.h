// The window table behind the handles: what the layer knows about every window, used
// by the window, loop, dialog and control files. UI thread only.
#pragma once

#include <memory>
#include <cstdint>
#include <functional>
#include <optional>
#include <type_traits>
#include <vector>

#include "platform/gui/backend.h"
#include "platform/gui/icon_file.h"
#include "platform/gui/surface.h"
#include "platform/gui/window.h"

namespace halvex::wintree {

enum class WindowClass { Plain, Dialog, Button, Static, Link, Tooltip };

struct LinkRun {
    WString text;
    bool link = false;
    int linkIndex = -1;
    WString href;
    CRect box;  // where the run was drawn, client coordinates
};

struct WindowData {
    HWND hwnd = nullptr;
    WindowClass cls = WindowClass::Plain;
    WString className;
    WString text;
    DWORD style = 0;
    DWORD exStyle = 0;
    int id = 0;
    WindowData* parent = nullptr;         // children only
    HWND owner = nullptr;                 // top-level windows only
    std::vector<WindowData*> children;    // z-order, topmost first
    CRect rect;                           // parent client / screen coordinates
    std::optional<CRect> region;          // window coordinates
    HRGN regionHandle = nullptr;          // owned
    HFONT font = nullptr;                 // not owned (the dialog owns its font)
    CWnd* object = nullptr;               // the bound object
    std::unique_ptr<CWnd> ownObject;      // the layer's plain object when none is bound
    bool destroyed = false;
    bool tooltips = false;

    // Painting: what is invalid, in client coordinates.
    CRect invalid;
    bool erase = false;
    const CRect* paintClip = nullptr;     // set during a paint pass (client coordinates)

    // Top-level windows.
    std::unique_ptr<Surface> surface;
    bool surfaceChanged = false;
    HWND focus = nullptr;                 // last focused window inside it
    // Icons (SetIcon): shown by the backend for top-level windows, never drawn here.
    std::shared_ptr<const IconImage> bigIcon;
    std::shared_ptr<const IconImage> smallIcon;

    // Buttons.
    bool pushed = false;                  // pressed state (drawn as selected)
    bool mouseDown = false;
    bool spaceDown = false;
    int check = 0;
    // Statics.
    HBITMAP image = nullptr;              // SS_BITMAP picture, not owned
    // Links.
    std::vector<LinkRun> runs;
    int pressedLink = -1;
    // Dialogs.
    HFONT ownFont = nullptr;              // owned font made from the template
    int defId = 0;                        // default button id (0: none)
};

WindowData* Find(HWND window);
WindowData* TopLevel(WindowData* w);
bool IsTopLevel(const WindowData* w);
// Client origin of `w` in its top-level window's surface.
CPoint OriginInTop(const WindowData* w);
// Top-left corner of the client area in screen coordinates.
CPoint ScreenOrigin(const WindowData* w);
// The part of the top-level surface `w` may draw on: its rectangle within every
// ancestor's, and its region; empty when it or an ancestor is hidden.
CRect VisibleInTop(const WindowData* w);
bool IsShown(const WindowData* w);  // visible itself and all ancestors
bool IsEnabledChain(const WindowData* w);

// Calls the window's object (or class procedure) on the UI thread, with the current
// message recorded for CWnd::Default.
LRESULT Dispatch(WindowData* w, UINT message, WPARAM wParam, LPARAM lParam);
// The default procedure of the window's class.
LRESULT ClassProc(WindowData* w, UINT message, WPARAM wParam, LPARAM lParam);
// The class procedures of the controls (controls.cpp).
LRESULT ButtonProc(WindowData* w, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT StaticProc(WindowData* w, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT LinkProc(WindowData* w, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT TooltipProc(WindowData* w, UINT message, WPARAM wParam, LPARAM lParam);
// The dialog procedure (dialog.cpp).
LRESULT DialogProc(WindowData* w, UINT message, WPARAM wParam, LPARAM lParam);
// Plain windows (window.cpp).
LRESULT PlainProc(WindowData* w, UINT message, WPARAM wParam, LPARAM lParam);

// Paints a window's background with the brush its parent gives for WM_CTLCOLOR<kind>
// (the parent's default is the button-face colour); the DC's colours stay as set.
HBRUSH AskCtlColor(WindowData* w, UINT message, CDC* dc);

// Gives a top-level window a surface of its size (made on first use) and marks it changed.
void ResizeSurface(WindowData* top);

// Invalidation (client coordinates) and the mark that a top-level surface changed.
void Invalidate(WindowData* w, const CRect* rect, bool erase);
void MarkChanged(WindowData* w);

// A device context over the window's client area, clipped to what it may draw on.
void SetUpDC(CDC& dc, const WindowData* w, const CRect* clientClip);

// Runs `call` on the UI thread, waiting for it; dropped when the window is gone.
void RunOnUi(HWND window, const std::function<void()>& call);

template <class F>
auto OnUi(HWND window, F&& f) -> decltype(f()) {
    using R = decltype(f());
    if (IsUiThread()) return f();
    if constexpr (std::is_void_v<R>) {
        RunOnUi(window, [&] { f(); });
    } else {
        R result{};
        RunOnUi(window, [&] { result = f(); });
        return result;
    }
}

// The window under a point of a top-level window's client area that takes the mouse
// (hidden ones, transparent statics and group boxes pass it on; a disabled control
// passes it to its parent).
WindowData* HitTest(WindowData* top, CPoint point);

// Makes a window; `object` (may be null: a plain CWnd of the layer) receives its
// messages. WM_CREATE and WM_SIZE are sent; WS_VISIBLE shows it at the end.
HWND CreateWindowData(DWORD exStyle, WStringView className, WStringView text, DWORD style,
                      const CRect& rect, HWND parent, int id, CWnd* object);

// Called when a window is made, so that other threads may send to it.
void RememberWindow(HWND window);
// Called by the loop when a window goes away (timers, capture, focus, waiting senders).
void ForgetWindow(HWND window);

}  // namespace halvex::wintree

namespace halvex::wintree {

// Top-level windows in z-order, topmost first.
std::vector<WindowData*>& TopOrder();
void BringToFront(WindowData* top);
// The topmost visible, enabled top-level window: the one that gets the keys.
WindowData* ActiveTop();
// Enter and Escape in a dialog (IsDialogMessage); true when the key was used.
bool DialogKey(WindowData* dialog, UINT key);
// Tab, Shift+Tab and the arrow keys moving the focus in a dialog; true when used.
bool DialogNavigate(WindowData* dialog, UINT key, bool shift);
// Time of the next timer, if any (backend clock).
std::optional<std::uint64_t> NextTimerDue();
// The input queue of the loop.
void QueueInput(const InputEvent& event);
CPoint CursorPos();
// Paints what is invalid in the window's top-level window at once (UpdateWindow).
void PaintNow(HWND window);

}  // namespace halvex::wintree
