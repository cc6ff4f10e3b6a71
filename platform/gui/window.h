// Windows of the window layer: a tree of windows with ids, texts, styles, enabled and
// visible flags, rectangles, z-order and rectangular window regions, each reached
// through a handle (HWND) and, like MFC's CWnd, through a C++ object with a virtual
// WindowProc.
//
// Message handlers. A class binds a message by overriding the matching virtual OnXxx
// method; CWnd::WindowProc calls it. A handler that wants the standard behaviour as
// well calls the base method (or Default()), which runs the window class's default
// procedure with the current message. For example:
//
//     class CTitleBand : public CWnd {
//     protected:
//         void OnLButtonDown(UINT flags, CPoint point) override {
//             m_anchor = point;                     // own handling first ...
//             CWnd::OnLButtonDown(flags, point);    // ... then the default handling
//         }
//         BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
//             if (LOWORD(wParam) == 1003) { Start(); return TRUE; }
//             return CWnd::OnCommand(wParam, lParam);
//         }
//     };
//
// Messages without an OnXxx method (WM_USER + n) are seen by overriding WindowProc and
// passing everything else on to the base class's WindowProc.
//
// Threads. Windows belong to the UI thread: the thread that made the first window.
// SendMessage from another thread waits until the UI thread has handled the message
// (in whatever loop it runs); the calls that change or read a window (EnableWindow,
// SetWindowText, ShowWindow, Invalidate, MoveWindow, ...) made on another thread are
// carried to the UI thread the same way. A message for a window that has been
// destroyed is dropped, and its sender gets 0 at once, from any thread.
//
// Differences from Windows kept on purpose: windows have no non-client area (the window
// rectangle is the client rectangle; frames are drawn by the windows themselves), and
// WM_SIZE is sent once after WM_CREATE, before a dialog's controls exist, and again
// whenever the size changes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/gui/dc.h"
#include "platform/gui/gdi.h"
#include "platform/gui/messages.h"
#include "platform/text.h"

namespace halvex {

class CWnd;

using LPPOINT = POINT*;

struct CREATESTRUCTW {
    HWND hwndParent = nullptr;
    int x = 0, y = 0, cx = 0, cy = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    UINT id = 0;
};
using LPCREATESTRUCT = CREATESTRUCTW*;

// The item an owner-drawn control hands to its parent with WM_DRAWITEM.
struct DRAWITEMSTRUCT {
    UINT CtlType = ODT_BUTTON;
    UINT CtlID = 0;
    UINT itemID = 0;
    UINT itemAction = ODA_DRAWENTIRE;
    UINT itemState = 0;      // ODS_SELECTED, ODS_DISABLED, ODS_FOCUS
    HWND hwndItem = nullptr;
    HDC hDC = nullptr;       // the control's font is selected in it
    RECT rcItem{};           // the control's client rectangle, origin (0, 0)
    std::uintptr_t itemData = 0;
};
using LPDRAWITEMSTRUCT = DRAWITEMSTRUCT*;

struct TRACKMOUSEEVENT {
    DWORD cbSize = sizeof(TRACKMOUSEEVENT);
    DWORD dwFlags = 0;
    HWND hwndTrack = nullptr;
    DWORD dwHoverTime = HOVER_DEFAULT;
};
using LPTRACKMOUSEEVENT = TRACKMOUSEEVENT*;

// A message as the loop hands it to PreTranslateMessage.
struct MSG {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

struct PAINTSTRUCT {
    HDC hdc = nullptr;
    BOOL fErase = FALSE;
    RECT rcPaint{};
};

// GetSystemMetrics
inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
int GetSystemMetrics(int index);

// ---- handle-level calls (the Win32 functions of the same names) -----------------------

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
// Queues the message for the UI thread; window may be nullptr (a thread message that
// only wakes the loop). Callable from any thread.
BOOL PostMessage(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
BOOL IsWindow(HWND window);
BOOL DestroyWindow(HWND window);
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapseMs);
BOOL KillTimer(HWND window, UINT_PTR id);
HWND SetCapture(HWND window);
BOOL ReleaseCapture();
HWND GetCapture();
HWND SetFocus(HWND window);
HWND GetFocus();
BOOL TrackMouseEvent(LPTRACKMOUSEEVENT track);
inline BOOL _TrackMouseEvent(LPTRACKMOUSEEVENT track) { return TrackMouseEvent(track); }
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsWindowEnabled(HWND window);
BOOL IsWindowVisible(HWND window);
HWND GetParent(HWND window);
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND window);

// The application's main window (CWinApp::m_pMainWnd): owner of dialogs made without a
// parent.
CWnd* AfxGetMainWnd();
void AfxSetMainWnd(CWnd* window);

// True on the UI thread (or before any window exists).
bool IsUiThread();

class CWnd {
public:
    CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;
    // Destroys the window if it still exists.
    virtual ~CWnd();

    HWND m_hWnd = nullptr;
    // Insert-after markers of SetWindowPos: the top and the bottom of the z-order.
    static const CWnd wndTop;
    static const CWnd wndBottom;
    HWND GetSafeHwnd() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }
    // The object of a window (a plain CWnd the layer keeps when none was bound);
    // nullptr when the handle is no window.
    static CWnd* FromHandle(HWND window);

    // ---- creation and destruction ----
    // Class names: "Button", "Static", "SysLink", "#32770" (dialog) or any other name
    // (a plain window). A window without WS_CHILD is a top-level window; its rectangle
    // is in screen coordinates and its owner is `parent`.
    virtual BOOL CreateEx(DWORD exStyle, WStringView className, WStringView windowName,
                          DWORD style, const RECT& rect, CWnd* parent, UINT id);
    BOOL Create(WStringView className, WStringView windowName, DWORD style, const RECT& rect,
                CWnd* parent, UINT id);
    virtual BOOL DestroyWindow();
    // Binds this object to an existing window: from now on its messages reach this
    // object's WindowProc, and DefWindowProc is the window class's procedure.
    BOOL SubclassWindow(HWND window);
    BOOL SubclassDlgItem(UINT id, CWnd* parent);
    HWND UnsubclassWindow();

    // ---- messages ----
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The window class's default procedure.
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // DefWindowProc with the message being handled.
    LRESULT Default();
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    // A parent hands its child the messages about it (WM_DRAWITEM); TRUE when handled.
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual void PreSubclassWindow() {}
    // Keys pass here first, from the focused window up to its top-level window, before
    // the dialog keys and the focused window see them; TRUE when the key was used.
    virtual BOOL PreTranslateMessage(MSG*) { return FALSE; }

    // ---- tree, ids, texts, styles ----
    CWnd* GetParent() const;
    CWnd* GetOwner() const;
    CWnd* GetDlgItem(int id) const;
    int GetDlgCtrlID() const;
    void SetDlgCtrlID(int id);
    void SetWindowText(WStringView text);
    WString GetWindowText() const;
    void GetWindowText(WString& text) const { text = GetWindowText(); }
    void SetDlgItemText(int id, WStringView text);
    DWORD GetStyle() const;
    DWORD GetExStyle() const;
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
    BOOL EnableWindow(BOOL enable = TRUE);  // nonzero when it was disabled before
    BOOL IsWindowEnabled() const;
    BOOL ShowWindow(int command);           // nonzero when it was visible before
    BOOL IsWindowVisible() const;           // visible itself and all its ancestors
    void SetFont(CFont* font, BOOL redraw = TRUE);
    void SetFont(HFONT font, BOOL redraw = TRUE);
    HFONT GetFontHandle() const;
    // Icon resource `iconId` as the big (32 x 32) or small (16 x 16) icon, kept for the
    // task bar and never drawn; a missing or unreadable resource leaves that icon unset.
    void SetIcon(int iconId, BOOL big);

    // ---- geometry ----
    void GetClientRect(LPRECT rect) const;
    void GetWindowRect(LPRECT rect) const;  // screen coordinates
    void ClientToScreen(LPPOINT point) const;
    void ClientToScreen(LPRECT rect) const;
    void ScreenToClient(LPPOINT point) const;
    void ScreenToClient(LPRECT rect) const;
    // x, y in the parent's client coordinates (screen coordinates for a top-level window).
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
    void MoveWindow(LPCRECT rect, BOOL repaint = TRUE);
    BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags);
    // Over the owner (a top-level window) or the parent (a child); over the screen
    // when there is none or it is hidden.
    void CenterWindow(CWnd* alternateOwner = nullptr);
    // A rectangular region (in window coordinates) that clips drawing and mouse input;
    // nullptr removes it. The window takes ownership of the region.
    int SetWindowRgn(HRGN region, BOOL redraw);

    // ---- painting ----
    void Invalidate(BOOL erase = TRUE);
    void InvalidateRect(LPCRECT rect, BOOL erase = TRUE);
    void ValidateRect(LPCRECT rect);
    void UpdateWindow();
    BOOL RedrawWindow(LPCRECT rect = nullptr, CRgn* region = nullptr,
                      UINT flags = RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    BOOL GetUpdateRect(LPRECT rect, BOOL erase = FALSE);
    // A device context over the window's client area; give it back with ReleaseDC.
    CDC* GetDC();
    int ReleaseDC(CDC* dc);
    CDC* BeginPaint(PAINTSTRUCT* paint);
    void EndPaint(const PAINTSTRUCT* paint);

    // ---- timers, mouse ----
    UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs, void* unused = nullptr);
    BOOL KillTimer(UINT_PTR id);
    CWnd* SetCapture();
    CWnd* SetFocus();
    // Tooltips for the child controls: when the mouse rests on one, the window is
    // asked for the text with WM_NOTIFY / TTN_NEEDTEXTW.
    BOOL EnableToolTips(BOOL enable = TRUE);

protected:
    // ---- handlers (see the top of this file) ----
    virtual int OnCreate(LPCREATESTRUCT create);
    virtual void OnDestroy();
    virtual void OnSize(UINT type, int cx, int cy);
    virtual void OnMove(int x, int y);
    virtual void OnPaint();
    virtual BOOL OnEraseBkgnd(CDC* dc);
    // The default hands the drawing to the control's object (OnChildNotify).
    virtual void OnDrawItem(int idCtl, LPDRAWITEMSTRUCT item);
    virtual HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT ctlColor);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual void OnTimer(UINT_PTR id);
    virtual void OnLButtonDown(UINT flags, CPoint point);
    virtual void OnLButtonUp(UINT flags, CPoint point);
    virtual void OnMouseMove(UINT flags, CPoint point);
    virtual void OnMouseLeave();
    // The default passes the wheel on to the parent. zDelta: WHEEL_DELTA a notch away
    // from the user; point in screen coordinates.
    virtual BOOL OnMouseWheel(UINT flags, short zDelta, CPoint point);
    virtual void OnVScroll(UINT code, UINT pos, CWnd* scrollBar);
    virtual void OnKeyDown(UINT key, UINT repeat, UINT flags);
    virtual void OnKeyUp(UINT key, UINT repeat, UINT flags);
    virtual void OnShowWindow(BOOL show, UINT status);

private:
    explicit CWnd(HWND marker);
    BOOL DispatchToHandler(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    friend struct WindowAccess;
};

// A device context for a window's client area (GetDC / ReleaseDC).
class CClientDC : public CDC {
public:
    explicit CClientDC(CWnd* window);
    ~CClientDC() override;
    CWnd* m_pWnd;
};

using CWindowDC = CClientDC;

// The device context of WM_PAINT (BeginPaint / EndPaint).
class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* window);
    ~CPaintDC() override;
    CWnd* m_pWnd;
    PAINTSTRUCT m_ps;
};

}  // namespace halvex
