#include "ui/my_check.h"

#include "ui/skin_drawing.h"

namespace halvex {

void CMyCheck::SetTicked(BOOL ticked) {
    if (!m_bEnabled || ticked == m_bTicked) return;
    m_bTicked = ticked;
    Invalidate(TRUE);
}

void CMyCheck::SetEnable(BOOL enable, BOOL drawBox) {
    m_bEnabled = enable;
    m_bDrawBox = drawBox;
    Invalidate(TRUE);
}

void CMyCheck::SetBkColor(COLORREF color) {
    if (color == m_clrBk) return;
    m_clrBk = color;
    Invalidate(TRUE);
}

void CMyCheck::PreSubclassWindow() {
    CButton::PreSubclassWindow();
    ModifyStyle(0, BS_OWNERDRAW);
}

void CMyCheck::DrawItem(LPDRAWITEMSTRUCT item) {
    CDC* dc = CDC::FromHandle(item->hDC);
    const CRect rect(item->rcItem);

    const int saved = dc->SaveDC();
    dc->SelectStockObject(NULL_BRUSH);
    dc->FillSolidRect(&rect, m_clrBk);

    // The box, at the top-left corner.
    const CRect box(rect.left, rect.top, rect.left + 12, rect.top + 12);
    if (m_bDrawBox) dc->FillSolidRect(&box, m_bEnabled ? RGB(255, 255, 255) : RGB(237, 237, 237));
    CPen pen(PS_SOLID, 0, m_bEnabled ? RGB(95, 95, 95) : RGB(210, 210, 210));
    dc->SelectObject(&pen);
    dc->SelectStockObject(HOLLOW_BRUSH);
    if (m_bDrawBox) dc->Rectangle(&box);

    // The caption, right of the box, centred vertically.
    const WString text = GetWindowText();
    if (!text.empty()) {
        dc->IntersectClipRect(&rect);
        SIZE extent{};
        dc->GetTextExtentPoint32(text.data(), static_cast<int>(text.size()), &extent);
        dc->SetBkMode(TRANSPARENT);
        dc->TextOut(rect.left + 15, (rect.bottom - rect.top) / 2 - extent.cy / 2, text);
        dc->SelectClipRgn(static_cast<HRGN>(nullptr));
    }

    // The tick, keyed on white, inside the box.
    if (m_bTicked) {
        CBitmap tick;
        CRect inside = box;
        inside.DeflateRect(1, 1);
        if (tick.LoadBitmap(m_bEnabled ? kTickEnabled : kTickDisabled))
            DrawKeyedBitmap(dc, tick, inside, RGB(255, 255, 255));
    }

    dc->RestoreDC(saved);
}

void CMyCheck::OnLButtonDown(UINT flags, CPoint point) {
    // A disabled box swallows the press: no capture, no click command.
    if (!m_bEnabled) return;
    m_bTicked = !m_bTicked;
    Invalidate(TRUE);
    CButton::OnLButtonDown(flags, point);
}

}  // namespace halvex
