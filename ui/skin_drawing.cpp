#include "ui/skin_drawing.h"

namespace halvex {

void DrawClientFrame(CDC& dc, const CRect& client) {
    const int L = client.left, T = client.top, R = client.right, B = client.bottom;
    dc.MoveTo(L, T);
    dc.LineTo(L, B);
    dc.MoveTo(R, B - 1);
    dc.LineTo(L, B - 1);
    dc.MoveTo(R - 1, B);
    dc.LineTo(R - 1, T);
    dc.MoveTo(R, T);
    dc.LineTo(L, T);
}

void DrawKeyedBitmap(CDC* dc, CBitmap& bitmap, const CRect& target, COLORREF key) {
    const CSize size = bitmap.GetSize();
    CDC source;
    source.CreateCompatibleDC(dc);
    HGDIOBJ oldSource = source.SelectObject(bitmap.m_hObject);
    CBitmap copy;
    copy.CreateCompatibleBitmap(dc, size.cx, size.cy);
    CDC copyDC;
    copyDC.CreateCompatibleDC(dc);
    HGDIOBJ oldCopy = copyDC.SelectObject(copy.m_hObject);
    copyDC.BitBlt(0, 0, size.cx, size.cy, &source, 0, 0, SRCCOPY);
    dc->TransparentBlt(target.left, target.top, target.Width(), target.Height(), &copyDC, 0, 0, size.cx, size.cy,
                       key);
    copyDC.SelectObject(oldCopy);
    source.SelectObject(oldSource);
}

}  // namespace halvex
