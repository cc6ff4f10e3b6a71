#include "ui/my_button.h"

#include "platform/gui/message_box.h"
#include "ui/mem_dc.h"
#include "ui/skin_drawing.h"

namespace halvex {
namespace {

// The error a failed bitmap load reports: the resource is not there
// (ERROR_RESOURCE_NAME_NOT_FOUND).
constexpr long kBitmapLoadError = 1814;

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kFrame = RGB(182, 182, 182);
constexpr COLORREF kFrameHot = RGB(145, 145, 145);
constexpr COLORREF kDisabledText = RGB(210, 210, 210);

// Copies (or stretches) the whole bitmap onto the destination rectangle.
void BlitBitmap(CDC* dc, CBitmap& bitmap, int x, int y, int width, int height, bool stretch) {
    CDC source;
    source.CreateCompatibleDC(dc);
    HGDIOBJ old = source.SelectObject(bitmap.m_hObject);
    const CSize size = bitmap.GetSize();
    if (stretch) dc->StretchBlt(x, y, width, height, &source, 0, 0, size.cx, size.cy, SRCCOPY);
    else dc->BitBlt(x, y, width, height, &source, 0, 0, SRCCOPY);
    source.SelectObject(old);
}

}  // namespace

CMyButton::CMyButton() : m_clrBk(GetSysColor(COLOR_BTNFACE)) {}

void CMyButton::SetBitmapId(int id) {
    m_nBitmapId = id;
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void CMyButton::SetBorder(BOOL border) {
    m_bBorder = border;
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void CMyButton::PreSubclassWindow() {
    CButton::PreSubclassWindow();
    ModifyStyle(0, BS_OWNERDRAW);

    // Drop any region held so far.
    CRect client;
    GetClientRect(&client);
    m_rgn.DeleteObject();
    SetWindowRgn(nullptr, FALSE);

    SetClientRegion();

    // The window onto its client rectangle, in the parent's coordinates.
    CRect rect = client;
    ClientToScreen(&rect);
    if (CWnd* parent = GetParent()) parent->ScreenToClient(&rect);
    MoveWindow(&rect, TRUE);
}

// The region follows the button's size. Made once at binding, it would keep the
// template's size: the plug-in row lays its button out 24 pixels high over a template
// size of 21, and a 21-pixel region would cut off the skin's bottom rows and its edge.
void CMyButton::OnSize(UINT type, int cx, int cy) {
    CButton::OnSize(type, cx, cy);
    if (m_rgn.GetSafeHandle()) SetClientRegion();  // once bound
}

// The window takes ownership of the region it is given, so it gets its own copy of the
// one kept in m_rgn.
void CMyButton::SetClientRegion() {
    CRect client;
    GetClientRect(&client);
    m_rgn.DeleteObject();
    m_rgn.CreateRectRgnIndirect(&client);
    SetWindowRgn(CreateRectRgnIndirect(&client), TRUE);
}

void CMyButton::DrawItem(LPDRAWITEMSTRUCT item) {
    CDC* dc = CDC::FromHandle(item->hDC);
    const CRect rect(item->rcItem);
    const bool pressed = (item->itemState & ODS_SELECTED) != 0;
    const bool disabled = (item->itemState & ODS_DISABLED) != 0;

    if (m_nBitmapId == -1) DrawDefaultSkin(dc, rect, pressed);
    else DrawGlyphSkin(dc, rect, pressed);
    DrawCaption(dc, rect, pressed, disabled);
}

void CMyButton::DrawDefaultSkin(CDC* dc, const CRect& rect, bool pressed) {
    CMemDC mem(dc, rect);

    // White under everything.
    mem.FillSolidRect(&rect, kWhite);

    // Pressed: one pixel right and down; the top row and left column stay white.
    CRect r = rect;
    if (pressed) r.OffsetRect(1, 1);
    const int height = r.Height();

    // Left cap, unscaled; the only piece whose failure is reported.
    CBitmap left;
    if (left.LoadBitmap(kButtonSkinLeft)) {
        BlitBitmap(&mem, left, r.left, r.top, 2, height, false);
    } else {
        AfxMessageBox(Format(64, u"Load Bitmap failed And errorID = %ld", kBitmapLoadError), MB_OK);
    }

    // Middle, stretched over the width between the caps.
    CBitmap middle;
    if (middle.LoadBitmap(kButtonSkinMiddle)) BlitBitmap(&mem, middle, r.left + 2, r.top, r.Width() - 4, height, true);

    // Right cap, unscaled.
    CBitmap right;
    if (right.LoadBitmap(kButtonSkinRight)) BlitBitmap(&mem, right, r.right - 2, r.top, 2, height, false);
}

void CMyButton::DrawGlyphSkin(CDC* dc, const CRect& rect, bool pressed) {
    // The background.
    const int saved = dc->SaveDC();
    dc->SelectStockObject(NULL_BRUSH);
    dc->FillSolidRect(&rect, m_clrBk);

    // The frame; pressed, it moves one pixel right and down.
    const COLORREF frameColor = (pressed || m_bHover) ? kFrameHot : kFrame;
    CPen pen(PS_SOLID, 1, frameColor);
    if (m_bBorder) {
        dc->SelectObject(&pen);
        dc->SelectStockObject(HOLLOW_BRUSH);
        CRect frame = rect;
        if (pressed) frame.OffsetRect(1, 1);
        dc->Rectangle(&frame);
    }

    // The glyph, keyed on white, stretched inside the frame or over the whole button.
    CBitmap glyph;
    if (!glyph.LoadBitmap(static_cast<UINT>(m_nBitmapId))) {
        AfxMessageBox(Format(16, u"%ld", kBitmapLoadError), MB_OK);
    } else {
        CRect target = rect;
        if (m_bBorder) target.DeflateRect(1, 1);
        if (pressed) target.OffsetRect(1, 1);
        DrawKeyedBitmap(dc, glyph, target, kWhite);
    }

    dc->RestoreDC(saved);
}

void CMyButton::DrawCaption(CDC* dc, const CRect& rect, bool pressed, bool disabled) {
    const WString text = GetWindowText();
    if (text.empty()) return;
    const int saved = dc->SaveDC();
    dc->IntersectClipRect(&rect);
    SIZE extent{};
    dc->GetTextExtentPoint32(text.data(), static_cast<int>(text.size()), &extent);
    int x = (rect.right - rect.left) / 2 - extent.cx / 2;
    int y = (rect.bottom - rect.top) / 2 - extent.cy / 2;
    if (pressed) {
        ++x;
        ++y;
    }
    if (disabled) dc->SetTextColor(kDisabledText);
    dc->SetBkMode(TRANSPARENT);
    dc->TextOut(x, y, text);
    dc->SelectClipRgn(static_cast<HRGN>(nullptr));
    dc->RestoreDC(saved);
}

void CMyButton::OnMouseMove(UINT flags, CPoint point) {
    if (!m_bHover) {
        m_bHover = TRUE;
        TRACKMOUSEEVENT track;
        track.cbSize = sizeof(track);
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = m_hWnd;
        track.dwHoverTime = HOVER_DEFAULT;
        _TrackMouseEvent(&track);
    }
    CButton::OnMouseMove(flags, point);
}

void CMyButton::OnMouseLeave() {
    m_bHover = FALSE;
    Invalidate(TRUE);
}

}  // namespace halvex
