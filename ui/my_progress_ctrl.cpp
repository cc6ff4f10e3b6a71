#include "ui/my_progress_ctrl.h"

#include <cstdint>

namespace halvex {

void CMyProgressCtrl::PreSubclassWindow() {
    CButton::PreSubclassWindow();
    ModifyStyle(0, BS_OWNERDRAW);
}

void CMyProgressCtrl::DrawItem(LPDRAWITEMSTRUCT item) {
    // The bar is 12 pixels high whatever the control's height.
    CDC* dc = CDC::FromHandle(item->hDC);
    CRect rect(item->rcItem);
    const int saved = dc->SaveDC();
    rect.bottom = rect.top + 12;

    dc->SelectStockObject(NULL_BRUSH);
    dc->FillSolidRect(&rect, RGB(244, 244, 244));

    // The fill: position x right / maximum, a 32-bit product with the fraction dropped.
    // A maximum of 0 (which owners never set) fills nothing instead of dividing by it.
    if (m_nMax != 0) {
        const auto product = static_cast<std::int32_t>(static_cast<std::int64_t>(m_nPos) * rect.right);
        CRect fill(rect.left + 2, rect.top + 2, product / m_nMax, rect.bottom - 2);
        if (fill.right > fill.left) dc->FillSolidRect(&fill, RGB(0, 124, 210));
    }

    CPen pen(PS_SOLID, 0, RGB(187, 170, 153));
    dc->SelectObject(&pen);
    dc->SelectStockObject(HOLLOW_BRUSH);
    dc->RoundRect(&rect, CPoint(5, 5));

    dc->RestoreDC(saved);
}

}  // namespace halvex
