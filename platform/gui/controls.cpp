// The class procedures of the standard controls and their MFC-style objects.
#include "platform/gui/controls.h"

#include <algorithm>

#include "platform/gui/window_tree.h"

namespace halvex {

using namespace wintree;

namespace {

CRect ClientOf(const WindowData* w) { return CRect(0, 0, w->rect.Width(), w->rect.Height()); }

// A DC for painting the window in WM_PAINT: the update area, validated, with the
// window's font selected.
struct ControlPaint {
    // The DC draws on the top-level window's surface, which the child controls share, so
    // coordinates and clip must be set by SetUpDC before anything is drawn. The update area is
    // cleared here, ahead of the drawing, so an invalidation made while the control paints is kept
    // for a later pass.
    explicit ControlPaint(WindowData* w)
        : dc(TopLevel(w)->surface.get()) {
        CRect client = ClientOf(w);
        area = w->paintClip ? *w->paintClip : client;
        w->invalid.SetRectEmpty();
        w->erase = false;
        SetUpDC(dc, w, &area);
        if (w->font) dc.SelectObject(static_cast<HGDIOBJ>(w->font));
        window = w;
    }
    // Runs before the members are destroyed, so the drawing is finished when the window is marked
    // as changed. The window must still exist at this point.
    ~ControlPaint() { MarkChanged(window); }
    CDC dc;
    CRect area;
    WindowData* window;
};

void Redraw(WindowData* w) { wintree::Invalidate(w, nullptr, false); }

// An automatic check box flips before the parent hears of the click, so a handler that asks
// BM_GETCHECK gets the new state; a plain BS_CHECKBOX leaves the change to its parent. The
// dispatch comes last because the handler may destroy the control: neither this function nor its
// callers touch `w` afterwards.
void Click(WindowData* w) {
    const DWORD type = w->style & BS_TYPEMASK;
    if (type == BS_AUTOCHECKBOX) {
        w->check = w->check ? BST_UNCHECKED : BST_CHECKED;
        Redraw(w);
    }
    if (w->parent)
        Dispatch(w->parent, WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(w->id), BN_CLICKED),
                 reinterpret_cast<LPARAM>(w->hwnd));
}

// A null brush means that what is already on the surface stays.
void FillWithBrush(CDC& dc, const CRect& rect, HBRUSH brush) {
    if (brush) dc.FillRect(&rect, brush);
}

// The null brush keeps the inside untouched, and the right and bottom edges are exclusive: a box
// from 0 to 13 gets its last line at 12. The old pen has to go back before `pen` leaves its scope,
// so that the DC does not keep a destroyed pen selected.
void DrawFrame(CDC& dc, const CRect& r, COLORREF color) {
    CPen pen(PS_SOLID, 1, color);
    HGDIOBJ old = dc.SelectObject(static_cast<HGDIOBJ>(pen.m_hObject));
    HGDIOBJ oldBrush = dc.SelectStockObject(NULL_BRUSH);
    dc.Rectangle(r.left, r.top, r.right, r.bottom);
    dc.SelectObject(oldBrush);
    dc.SelectObject(old);
}

void PaintPushButton(WindowData* w, CDC& dc) {
    const CRect client = ClientOf(w);
    HBRUSH brush = AskCtlColor(w, WM_CTLCOLORBTN, &dc);
    FillWithBrush(dc, client, brush);
    const bool pushed = w->pushed;
    // FillSolidRect also changes the DC's background colour, which does not show behind the
    // caption because the mode is set to TRANSPARENT before the text is drawn.
    dc.FillSolidRect(&client, pushed ? RGB(204, 228, 247) : RGB(225, 225, 225));
    DrawFrame(dc, client, pushed ? RGB(0, 84, 153) : RGB(173, 173, 173));
    dc.SetBkMode(TRANSPARENT);
    // Set after AskCtlColor, so a text colour the parent chose for the DC has no effect on a push
    // button.
    dc.SetTextColor((w->style & WS_DISABLED) ? GetSysColor(COLOR_GRAYTEXT) : GetSysColor(COLOR_BTNTEXT));
    CRect text = client;
    dc.DrawText(w->text, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

void PaintCheckBox(WindowData* w, CDC& dc) {
    const CRect client = ClientOf(w);
    FillWithBrush(dc, client, AskCtlColor(w, WM_CTLCOLORSTATIC, &dc));
    // Centres the 13-pixel box: in a client 20 high, top is (20 - 13) / 2 = 3 and the box covers
    // rows 3 to 15.
    const int top = (client.Height() - 13) / 2;
    CRect box(0, top, 13, top + 13);
    dc.FillSolidRect(&box, RGB(255, 255, 255));
    DrawFrame(dc, box, RGB(51, 51, 51));
    if (w->check) {
        CPen pen(PS_SOLID, 1, RGB(51, 51, 51));
        HGDIOBJ old = dc.SelectObject(static_cast<HGDIOBJ>(pen.m_hObject));
        // The tick is drawn twice, the second time one row lower, to make it two pixels thick.
        // With top = 3 the first pass runs from (3, 9) down to (5, 11) and up towards (10, 6);
        // LineTo leaves out its end point, so the last pixel set is (9, 7).
        for (int i = 0; i < 2; ++i) {
            dc.MoveTo(3, top + 6 + i);
            dc.LineTo(5, top + 8 + i);
            dc.LineTo(10, top + 3 + i);
        }
        dc.SelectObject(old);
    }
    dc.SetBkMode(TRANSPARENT);
    // An enabled box keeps the text colour the parent may have set through AskCtlColor; a disabled
    // one overrides it, which is why this follows that call.
    if (w->style & WS_DISABLED) dc.SetTextColor(GetSysColor(COLOR_GRAYTEXT));
    CRect text(16, 0, client.right, client.bottom);
    dc.DrawText(w->text, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
}

void PaintGroupBox(WindowData* w, CDC& dc) {
    const CRect client = ClientOf(w);
    HBRUSH brush = AskCtlColor(w, WM_CTLCOLORSTATIC, &dc);
    // An empty caption is measured as "X" so that the frame's top line sits at the same height
    // with and without text. For a line height of 16 the frame starts at row 8, the middle of the
    // caption.
    CSize extent = dc.GetTextExtent(w->text.empty() ? WStringView(u"X") : WStringView(w->text));
    CRect frame(0, extent.cy / 2, client.right, client.bottom);
    DrawFrame(dc, frame, RGB(220, 220, 220));
    if (!w->text.empty()) {
        CSize textSize = dc.GetTextExtent(w->text);
        // Filled after the frame, to cut a gap for the caption. The gap has one spare pixel on
        // either side: a text 40 wide is drawn at 8 to 47 and the gap runs from 7 to 48. Without a
        // brush the frame line stays visible behind the text.
        CRect textBox(7, 0, 7 + textSize.cx + 2, textSize.cy);
        FillWithBrush(dc, textBox, brush);
        dc.SetBkMode(TRANSPARENT);
        if (w->style & WS_DISABLED) dc.SetTextColor(GetSysColor(COLOR_GRAYTEXT));
        dc.TextOut(8, 0, w->text);
    }
}

}  // namespace

// ---- buttons -------------------------------------------------------------------------

LRESULT wintree::ButtonProc(WindowData* w, UINT message, WPARAM wParam, LPARAM lParam) {
    // Three flags carry a press through the messages below: `mouseDown` and `spaceDown` say which
    // input holds the button, `pushed` says how it is drawn. They differ when the pointer is
    // dragged off a held button: `mouseDown` stays set while `pushed` is cleared.
    const DWORD type = w->style & BS_TYPEMASK;
    const HWND self = w->hwnd;
    switch (message) {
        case WM_PAINT: {
            ControlPaint paint(w);
            if (type == BS_OWNERDRAW) {
                DRAWITEMSTRUCT item;
                item.CtlType = ODT_BUTTON;
                item.CtlID = static_cast<UINT>(w->id);
                item.itemAction = ODA_DRAWENTIRE;
                if (w->pushed) item.itemState |= ODS_SELECTED;
                if (w->style & WS_DISABLED) item.itemState |= ODS_DISABLED;
                if (GetFocus() == self) item.itemState |= ODS_FOCUS;
                item.hwndItem = self;
                // The item points at the DC of this paint pass, so the parent may use it only
                // until Dispatch returns. Without a parent nothing is drawn.
                item.hDC = &paint.dc;
                item.rcItem = ClientOf(w);
                if (w->parent) Dispatch(w->parent, WM_DRAWITEM, static_cast<WPARAM>(w->id), reinterpret_cast<LPARAM>(&item));
            } else if (type == BS_GROUPBOX) {
                PaintGroupBox(w, paint.dc);
            } else if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX) {
                PaintCheckBox(w, paint.dc);
            } else {
                PaintPushButton(w, paint.dc);
            }
            return 0;
        }
        case WM_ERASEBKGND:
            return TRUE;
        case WM_LBUTTONDOWN:
            if (type == BS_GROUPBOX) return 0;
            halvex::SetFocus(self);
            // Moving the focus sends messages whose handlers may destroy this control, so the
            // handle is looked up again before `w` is used.
            if (!Find(self)) return 0;
            halvex::SetCapture(self);
            w->mouseDown = true;
            w->pushed = true;
            Redraw(w);
            return 0;
        case WM_MOUSEMOVE:
            // While captured, the pointer can be left of or above the control, where the signed
            // coordinates are negative. A repaint follows only when the pointer crosses the edge,
            // not on each move.
            if (w->mouseDown && GetCapture() == self) {
                const bool inside = ClientOf(w).PtInRect(CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
                if (inside != w->pushed) {
                    w->pushed = inside;
                    Redraw(w);
                }
            }
            return 0;
        case WM_LBUTTONUP: {
            if (!w->mouseDown) return 0;
            const bool inside = ClientOf(w).PtInRect(CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
            // The flags are cleared before the capture is released, so a WM_CAPTURECHANGED caused
            // by the release finds no press to cancel. The control is then looked up again, since
            // the release may run other handlers, and is clicked only if the pointer was inside.
            w->mouseDown = false;
            w->pushed = false;
            Redraw(w);
            if (GetCapture() == self) halvex::ReleaseCapture();
            if (inside && Find(self)) Click(w);
            return 0;
        }
        case WM_CAPTURECHANGED:
            // Another window took the mouse, named in lParam: the press ends without a click.
            if (w->mouseDown && reinterpret_cast<HWND>(lParam) != self) {
                w->mouseDown = false;
                w->pushed = false;
                Redraw(w);
            }
            return 0;
        case WM_KEYDOWN:
            // A held key repeats WM_KEYDOWN; `spaceDown` lets just the first one start a press.
            if (wParam == VK_SPACE && !w->spaceDown && type != BS_GROUPBOX) {
                w->spaceDown = true;
                w->pushed = true;
                Redraw(w);
            }
            return 0;
        case WM_KEYUP:
            if (wParam == VK_SPACE && w->spaceDown) {
                w->spaceDown = false;
                w->pushed = false;
                Redraw(w);
                // Last, after the press state is cleared, because the parent's handler may destroy
                // the control.
                Click(w);
            }
            return 0;
        // No focus rectangle is drawn (focus cues hidden, as Windows starts), so a focus
        // change repaints only when it ends a press: a message box taking the focus from
        // a button that is painting does not make it paint again.
        case WM_KILLFOCUS:
            if (w->spaceDown) {
                w->spaceDown = false;
                // The key press is dropped without a click. If the mouse holds the button too,
                // `pushed` follows the mouse again instead of being cleared.
                if (w->pushed != w->mouseDown) {
                    w->pushed = w->mouseDown;
                    Redraw(w);
                }
            }
            return 0;
        case WM_SETFOCUS:
            return 0;
        case WM_SETTEXT:
            PlainProc(w, message, wParam, lParam);
            wintree::Invalidate(w, nullptr, true);
            return TRUE;
        case BM_GETCHECK:
            return w->check;
        case BM_SETCHECK:
            // The value is stored as given and the parent gets no WM_COMMAND, so a handler may set
            // the check itself without starting a new notification.
            if (w->check != static_cast<int>(wParam)) {
                w->check = static_cast<int>(wParam);
                Redraw(w);
            }
            return 0;
        case BM_GETSTATE:
            // The check value and the pressed bit share one result: a checked button drawn pressed
            // gives 1 | 4 = 5.
            return w->check | (w->pushed ? BST_PUSHED : 0);
        case BM_SETSTATE:
            // Changes the look alone. `mouseDown` and `spaceDown` stay as they are, so clearing
            // the state again does not click.
            if (w->pushed != (wParam != 0)) {
                w->pushed = wParam != 0;
                Redraw(w);
            }
            return 0;
        case BM_CLICK:
            Click(w);
            return 0;
        default:
            return PlainProc(w, message, wParam, lParam);
    }
}

// ---- statics -------------------------------------------------------------------------

LRESULT wintree::StaticProc(WindowData* w, UINT message, WPARAM wParam, LPARAM lParam) {
    const DWORD type = w->style & SS_TYPEMASK;
    switch (message) {
        case WM_PAINT: {
            ControlPaint paint(w);
            CDC& dc = paint.dc;
            const CRect client = ClientOf(w);
            FillWithBrush(dc, client, AskCtlColor(w, WM_CTLCOLORSTATIC, &dc));
            if (type == SS_BITMAP) {
                if (w->image) {
                    CDC memory;
                    memory.CreateCompatibleDC(&dc);
                    // The bitmap is selected just for the copy; putting the old one back ends the
                    // memory DC's hold on it. The copy is 1:1 from the top left corner, and an
                    // SS_BITMAP control without an image shows its background alone.
                    HGDIOBJ old = memory.SelectObject(static_cast<HGDIOBJ>(w->image));
                    const Surface& pixels = *w->image->pixels;
                    dc.BitBlt(0, 0, pixels.Width(), pixels.Height(), &memory, 0, 0, SRCCOPY);
                    memory.SelectObject(old);
                }
                return 0;
            }
            // Text wraps by default. Types 1 and 2 add an alignment to that, while 0xC replaces
            // the whole format and so turns wrapping off.
            UINT format = DT_WORDBREAK;
            if (type == 1) format |= DT_CENTER;
            else if (type == 2) format |= DT_RIGHT;
            else if (type == 0xC) format = DT_LEFT;
            // Without this flag DrawText drops a single "&" and turns "&&" into "&".
            if (w->style & 0x80) format |= DT_NOPREFIX;
            if (w->style & WS_DISABLED) dc.SetTextColor(GetSysColor(COLOR_GRAYTEXT));
            CRect text = client;
            dc.DrawText(w->text, &text, format);
            return 0;
        }
        case WM_ERASEBKGND:
            return TRUE;
        case WM_SETTEXT:
            PlainProc(w, message, wParam, lParam);
            wintree::Invalidate(w, nullptr, true);
            return TRUE;
        case STM_SETIMAGE: {
            HBITMAP previous = w->image;
            w->image = reinterpret_cast<HBITMAP>(lParam);
            // The new image is stored before the resize, so messages sent by SetWindowPos already
            // see it. Clearing the image, or setting one on another static type, leaves the size
            // alone.
            if (w->image && type == SS_BITMAP) {
                const Surface& pixels = *w->image->pixels;
                if (CWnd* object = CWnd::FromHandle(w->hwnd))
                    object->SetWindowPos(nullptr, 0, 0, pixels.Width(), pixels.Height(),
                                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            }
            if (WindowData* again = Find(w->hwnd)) wintree::Invalidate(again, nullptr, true);
            return reinterpret_cast<LRESULT>(previous);
        }
        case STM_GETIMAGE:
            return reinterpret_cast<LRESULT>(w->image);
        default:
            return PlainProc(w, message, wParam, lParam);
    }
}

// ---- links ---------------------------------------------------------------------------

namespace {

// Splits the text into runs of plain and link text. `See <a href="x">this</a> now` gives "See "
// with index -1, "this" as link 0 with href x, and " now" with -1. Other tags, a "<" without ">"
// and an <a> inside a link stay as literal text; a link that is not closed runs to the end.
std::vector<LinkRun> ParseLinkText(WStringView text) {
    std::vector<LinkRun> runs;
    int links = 0;
    bool inLink = false;
    WString href;
    WString current;
    // Closes the current run with the present values of `inLink`, `links` and `href`, so it has to
    // be called before a tag changes them. Empty text makes no run.
    auto flush = [&] {
        if (current.empty()) return;
        LinkRun run;
        run.text = current;
        run.link = inLink;
        run.linkIndex = inLink ? links : -1;
        run.href = inLink ? href : WString();
        runs.push_back(run);
        current.clear();
    };
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == u'<') {
            std::size_t close = text.find(u'>', i);
            if (close != WStringView::npos) {
                WString tag = ToUpperAscii(text.substr(i + 1, close - i - 1));
                // The tag is compared in upper case, and "A" must stand alone or be followed by a
                // space, so <abc> is not taken for a link.
                if (!inLink && (tag == u"A" || tag.rfind(u"A ", 0) == 0)) {
                    flush();
                    inLink = true;
                    href.clear();
                    WStringView inner = text.substr(i + 1, close - i - 1);
                    // The upper-case copy serves to find the attribute; the address is cut from
                    // the original text to keep its case. The 6 skips `HREF="`. Without a closing
                    // quote the href stays empty.
                    std::size_t h = ToUpperAscii(inner).find(u"HREF=\"");
                    if (h != WString::npos) {
                        std::size_t start = h + 6;
                        std::size_t end = inner.find(u'"', start);
                        if (end != WStringView::npos) href = WString(inner.substr(start, end - start));
                    }
                    i = close + 1;
                    continue;
                }
                if (inLink && tag == u"/A") {
                    flush();
                    inLink = false;
                    // Counted even when the link had no text: after <a></a> the next link has
                    // index 1.
                    ++links;
                    i = close + 1;
                    continue;
                }
            }
        }
        current += text[i];
        ++i;
    }
    flush();
    return runs;
}

// Lays the runs out on one line, measuring with the window's font.
void LayoutLinks(WindowData* w, CDC& dc) {
    w->runs = ParseLinkText(w->text);
    int x = 0;
    for (LinkRun& run : w->runs) {
        CSize size = dc.GetTextExtent(run.text);
        run.box = CRect(x, 0, x + size.cx, size.cy);
        x += size.cx;
    }
}

// Mouse messages come outside painting, so a memory DC with the same font stands in to give the
// same boxes. As a side effect `w->runs` is rebuilt, which WM_LBUTTONUP relies on when it looks
// for the href.
int LinkAt(WindowData* w, CPoint point) {
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    if (w->font) dc.SelectObject(static_cast<HGDIOBJ>(w->font));
    LayoutLinks(w, dc);
    for (const LinkRun& run : w->runs)
        if (run.link && run.box.PtInRect(point)) return run.linkIndex;
    return -1;
}

}  // namespace

LRESULT wintree::LinkProc(WindowData* w, UINT message, WPARAM wParam, LPARAM lParam) {
    const CPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    switch (message) {
        case WM_PAINT: {
            ControlPaint paint(w);
            CDC& dc = paint.dc;
            FillWithBrush(dc, ClientOf(w), AskCtlColor(w, WM_CTLCOLORSTATIC, &dc));
            LayoutLinks(w, dc);
            dc.SetBkMode(TRANSPARENT);
            // Read after AskCtlColor, which may have set the colour, and before the loop, which
            // overwrites it for every run.
            const COLORREF text = (w->style & WS_DISABLED) ? GetSysColor(COLOR_GRAYTEXT) : dc.GetTextColor();
            const COLORREF link = (w->style & WS_DISABLED) ? GetSysColor(COLOR_GRAYTEXT) : RGB(0, 102, 204);
            for (const LinkRun& run : w->runs) {
                dc.SetTextColor(run.link ? link : text);
                dc.TextOut(run.box.left, run.box.top, run.text);
                if (run.link) {
                    CPen pen(PS_SOLID, 1, link);
                    HGDIOBJ old = dc.SelectObject(static_cast<HGDIOBJ>(pen.m_hObject));
                    // Underlines on the last row of the box; as LineTo leaves out its end point,
                    // the line is exactly as wide as the run.
                    dc.MoveTo(run.box.left, run.box.bottom - 1);
                    dc.LineTo(run.box.right, run.box.bottom - 1);
                    dc.SelectObject(old);
                }
            }
            return 0;
        }
        case WM_ERASEBKGND:
            return TRUE;
        case WM_SETTEXT:
            PlainProc(w, message, wParam, lParam);
            wintree::Invalidate(w, nullptr, true);
            return TRUE;
        case WM_LBUTTONDOWN:
            // Remembers the link under the press, or -1; a press on plain text does not take the
            // focus.
            w->pressedLink = LinkAt(w, point);
            if (w->pressedLink >= 0) halvex::SetFocus(w->hwnd);
            return 0;
        case WM_LBUTTONUP: {
            const int pressed = w->pressedLink;
            w->pressedLink = -1;
            // A click needs press and release on the same link. The remembered index is already
            // reset, so an early return leaves no half-finished press.
            if (pressed < 0 || LinkAt(w, point) != pressed || !w->parent) return 0;
            NMLINK notice;
            notice.hdr.hwndFrom = w->hwnd;
            notice.hdr.idFrom = static_cast<std::uintptr_t>(w->id);
            notice.hdr.code = NM_CLICK;
            notice.item.iLink = pressed;
            for (const LinkRun& run : w->runs)
                if (run.linkIndex == pressed) notice.item.szUrl = run.href;
            Dispatch(w->parent, WM_NOTIFY, static_cast<WPARAM>(w->id), reinterpret_cast<LPARAM>(&notice));
            return 0;
        }
        default:
            return PlainProc(w, message, wParam, lParam);
    }
}

// ---- tooltips ------------------------------------------------------------------------

CSize TooltipSize(WStringView text) {
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectStockObject(DEFAULT_GUI_FONT);
    CSize size = dc.GetTextExtent(text);
    return CSize(size.cx + 8, size.cy + 6);
}

LRESULT wintree::TooltipProc(WindowData* w, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_ERASEBKGND:
            return TRUE;
        case WM_PAINT: {
            ControlPaint paint(w);
            CDC& dc = paint.dc;
            const CRect client = ClientOf(w);
            dc.FillSolidRect(&client, RGB(255, 255, 225));
            DrawFrame(dc, client, RGB(118, 118, 118));
            // Replaces the window's own font that ControlPaint may have selected, so that the text
            // fits the size from TooltipSize.
            dc.SelectStockObject(DEFAULT_GUI_FONT);
            dc.SetBkMode(TRANSPARENT);
            dc.SetTextColor(RGB(0, 0, 0));
            dc.TextOut(4, 3, w->text);
            return 0;
        }
        default:
            return PlainProc(w, message, wParam, lParam);
    }
}

// ---- objects -------------------------------------------------------------------------

BOOL CStatic::Create(WStringView text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CreateEx(0, u"Static", text, style, rect, parent, id);
}

HBITMAP CStatic::SetBitmap(HBITMAP bitmap) {
    return reinterpret_cast<HBITMAP>(SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
}

HBITMAP CStatic::GetBitmap() const {
    return reinterpret_cast<HBITMAP>(halvex::SendMessage(m_hWnd, STM_GETIMAGE, IMAGE_BITMAP, 0));
}

BOOL CButton::Create(WStringView text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CreateEx(0, u"Button", text, style, rect, parent, id);
}

int CButton::GetCheck() const { return static_cast<int>(halvex::SendMessage(m_hWnd, BM_GETCHECK)); }
void CButton::SetCheck(int check) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(check)); }
UINT CButton::GetState() const { return static_cast<UINT>(halvex::SendMessage(m_hWnd, BM_GETSTATE)); }

// Does nothing, so an owner-drawn button whose class does not override this stays unpainted.
void CButton::DrawItem(LPDRAWITEMSTRUCT) {}

// Takes the WM_DRAWITEM that the parent passes back to its child and hands the item to the virtual
// DrawItem; other messages go to the base class. `result` may be null.
BOOL CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message != WM_DRAWITEM) return CWnd::OnChildNotify(message, wParam, lParam, result);
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    if (result) *result = TRUE;
    return TRUE;
}

BOOL CLinkCtrl::Create(WStringView text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CreateEx(0, u"SysLink", text, style, rect, parent, id);
}

}  // namespace halvex
