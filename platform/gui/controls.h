// The standard controls: static text (left-aligned, word-wrapped, clipped), group box,
// static picture, push button and check box (also owner-drawn), the link control and
// tooltips. Their behaviour is the window class's procedure ("Static", "Button",
// "SysLink"); these classes are the MFC-style objects a dialog binds to them.
//
// Buttons: a press of the left button captures the mouse and draws the button pressed
// while the pointer is inside; the release inside sends WM_COMMAND with BN_CLICKED to
// the parent. The space key presses and releases the focused button the same way. An
// owner-drawn button (BS_OWNERDRAW) asks its parent to draw it with WM_DRAWITEM; the
// parent's default handling calls the button object's DrawItem.
#pragma once

#include "platform/gui/window.h"

namespace halvex {

// Button messages and states.
inline constexpr UINT BM_GETCHECK = 0x00F0;
inline constexpr UINT BM_SETCHECK = 0x00F1;
inline constexpr UINT BM_GETSTATE = 0x00F2;
inline constexpr UINT BM_SETSTATE = 0x00F3;
inline constexpr UINT BM_CLICK = 0x00F5;
inline constexpr int BST_UNCHECKED = 0;
inline constexpr int BST_CHECKED = 1;
inline constexpr UINT BST_PUSHED = 0x0004;
// Static messages.
inline constexpr UINT STM_SETIMAGE = 0x0172;
inline constexpr UINT STM_GETIMAGE = 0x0173;
inline constexpr UINT IMAGE_BITMAP = 0;
// Tooltips.
inline constexpr UINT TTF_IDISHWND = 0x0001;

struct NMTTDISPINFOW {
    NMHDR hdr;
    const char16_t* lpszText = nullptr;  // the owner points this at its text ...
    char16_t szText[80] = {};            // ... or copies the text here
    UINT uFlags = 0;                     // TTF_IDISHWND: hdr.idFrom is the control's handle
    LPARAM lParam = 0;
};
using LPNMTTDISPINFOW = NMTTDISPINFOW*;

// NM_CLICK of a link control.
struct LITEM {
    int iLink = 0;
    WString szID;
    WString szUrl;  // the href of the <a> element, empty without one
};
struct NMLINK {
    NMHDR hdr;
    LITEM item;
};
using PNMLINK = NMLINK*;

// The size of a tooltip window for a text.
CSize TooltipSize(WStringView text);

class CStatic : public CWnd {
public:
    BOOL Create(WStringView text, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0xFFFF);
    // Shows a bitmap (SS_BITMAP); the control takes the bitmap's size. The bitmap is not
    // owned; it must live as long as it is shown. Returns the previous one.
    HBITMAP SetBitmap(HBITMAP bitmap);
    HBITMAP GetBitmap() const;
};

class CButton : public CWnd {
public:
    BOOL Create(WStringView text, DWORD style, const RECT& rect, CWnd* parent, UINT id);
    int GetCheck() const;
    void SetCheck(int check);
    UINT GetState() const;
    // Owner-drawn buttons draw here; called through the parent's WM_DRAWITEM.
    virtual void DrawItem(LPDRAWITEMSTRUCT item);
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

// The link control (window class "SysLink"): text in which "<a>...</a>" (optionally
// with href="...") marks links; a click on a link sends WM_NOTIFY / NM_CLICK to the
// parent.
class CLinkCtrl : public CWnd {
public:
    BOOL Create(WStringView text, DWORD style, const RECT& rect, CWnd* parent, UINT id);
};

}  // namespace halvex
