#include "ui/my_scroll_bar.h"

#include "ui/mem_dc.h"

namespace halvex {
namespace {

// Draws a bitmap resource onto (x, y, width, height), stretched when the sizes differ; a
// bitmap that does not load leaves that piece undrawn.
void DrawPiece(CDC* dc, int id, int x, int y, int width, int height) {
    CBitmap bitmap;
    if (!bitmap.LoadBitmap(static_cast<UINT>(id))) return;
    const CSize size = bitmap.GetSize();
    CDC source;
    source.CreateCompatibleDC(dc);
    HGDIOBJ old = source.SelectObject(bitmap.m_hObject);
    if (size.cx == width && size.cy == height) dc->BitBlt(x, y, width, height, &source, 0, 0, SRCCOPY);
    else dc->StretchBlt(x, y, width, height, &source, 0, 0, size.cx, size.cy, SRCCOPY);
    source.SelectObject(old);
}

}  // namespace

int CMyScrollBar::ClientHeight() const {
    CRect client;
    GetClientRect(&client);
    return client.Height();
}

CRect CMyScrollBar::UpArrow() const { return CRect(0, 0, 15, 15); }

CRect CMyScrollBar::DownArrow() const {
    const int h = ClientHeight();
    return CRect(0, h - 15, 15, h);
}

CRect CMyScrollBar::ThumbHit() const { return CRect(0, m_nThumbTop, 12, m_nThumbTop + m_nThumbHeight); }

void CMyScrollBar::Report(UINT action) {
    if (CWnd* parent = GetParent()) parent->PostMessage(WM_VSCROLL, MAKEWPARAM(action, 0), 0);
}

void CMyScrollBar::SetScrollState(int range, unsigned int page, int pos) {
    m_nRange = range;
    m_nPage = page;
    m_nPos = pos;
    RecalcThumb();
}

void CMyScrollBar::RecalcThumb() {
    const int h = ClientHeight();
    // Without a range there is no thumb geometry to compute.
    if (m_nRange > 0) {
        m_dUnitPixels = static_cast<double>(h - 34) / m_nRange;
        m_nThumbHeight = static_cast<int>(m_nPage * m_dUnitPixels) + 2;
        m_nThumbTop = static_cast<int>(m_nPos * m_dUnitPixels) + 16;
        if (m_nThumbTop + m_nThumbHeight > h - 15) m_nThumbTop = h - m_nThumbHeight - 16;
        if (m_nThumbTop < 15) m_nThumbTop = 16;
    }
    DrawBar();
}

void CMyScrollBar::DrawBar() {
    CClientDC dc(this);
    CRect client;
    GetClientRect(&client);
    const int h = client.Height();
    CMemDC mem(&dc, client);

    // Back to front: the white ground, the arrows, the thumb's body, then its caps and
    // grip over the body.
    mem.FillSolidRect(&client, RGB(255, 255, 255));
    DrawPiece(&mem, kScrollUp, 0, 0, 15, 15);
    DrawPiece(&mem, kScrollDown, 0, h - 15, 15, 15);
    DrawPiece(&mem, kScrollThumb, 1, m_nThumbTop, 13, m_nThumbHeight);
    DrawPiece(&mem, kScrollThumbTop, 1, m_nThumbTop, 13, 5);
    DrawPiece(&mem, kScrollThumbGrip, 1, m_nThumbTop + m_nThumbHeight / 2 - 4, 13, 8);
    DrawPiece(&mem, kScrollThumbBottom, 1, m_nThumbTop + m_nThumbHeight - 5, 13, 5);
}

BOOL CMyScrollBar::OnEraseBkgnd(CDC* dc) { return CStatic::OnEraseBkgnd(dc); }

void CMyScrollBar::OnPaint() {
    CPaintDC paint(this);
    DrawBar();
}

void CMyScrollBar::OnLButtonDown(UINT flags, CPoint point) {
    SetCapture();
    if (ThumbHit().PtInRect(point)) {
        m_bDragging = true;
        m_ptDrag = point;
    }
    if (DownArrow().PtInRect(point)) {
        m_bDownPressed = true;
        SetTimer(kDelayTimer, kDelayMs);
    }
    if (UpArrow().PtInRect(point)) {
        m_bUpPressed = true;
        SetTimer(kDelayTimer, kDelayMs);
    }
    CStatic::OnLButtonDown(flags, point);
}

void CMyScrollBar::OnTimer(UINT_PTR id) {
    if (id == kDelayTimer) {
        if (m_bUpPressed || m_bDownPressed) {
            KillTimer(kDelayTimer);
            SetTimer(kRepeatTimer, kRepeatMs);
        }
    } else if (id == kRepeatTimer) {
        if (m_bDownPressed) {
            Report(SB_LINEDOWN);
            RecalcThumb();
        }
        if (m_bUpPressed) {
            Report(SB_LINEUP);
            RecalcThumb();
        }
    }
    CStatic::OnTimer(id);
}

void CMyScrollBar::OnMouseMove(UINT flags, CPoint point) {
    if (m_bDragging && m_nRange > 0) {
        // Here the unit counts the height less 32, not less 34 as in RecalcThumb, so the
        // thumb drifts a little from its computed place during a drag; RecalcThumb puts
        // it right again on release.
        m_dUnitPixels = static_cast<double>(ClientHeight() - 32) / m_nRange;
        // Whole units moved since the anchor.
        const int steps = static_cast<int>((point.y - m_ptDrag.y) / m_dUnitPixels);
        if (steps != 0) {
            // The thumb and the anchor follow by whole units.
            const int pixels = static_cast<int>(steps * m_dUnitPixels);
            m_nThumbTop += pixels;
            m_ptDrag.y += pixels;
            // The position, kept within 0 .. range - page.
            m_nPos += steps;
            if (m_nPos < 0) m_nPos = 0;
            if (m_nPage + static_cast<unsigned int>(m_nPos) > static_cast<unsigned int>(m_nRange))
                m_nPos = m_nRange - static_cast<int>(m_nPage);
            Report(SB_THUMBTRACK);
        }
    }
    CStatic::OnMouseMove(flags, point);
}

void CMyScrollBar::OnLButtonUp(UINT flags, CPoint point) {
    RecalcThumb();
    KillTimer(kRepeatTimer);
    KillTimer(kDelayTimer);
    ReleaseCapture();

    // The release completes an arrow click.
    bool handled = false;
    if (UpArrow().PtInRect(point) && m_bUpPressed) {
        Report(SB_LINEUP);
        RecalcThumb();
        handled = true;
    }
    if (DownArrow().PtInRect(point) && m_bDownPressed) {
        Report(SB_LINEDOWN);
        RecalcThumb();
        handled = true;
    }
    // Otherwise, outside the thumb and not ending a drag: a page.
    if (!ThumbHit().PtInRect(point) && !handled && !m_bDragging) {
        Report(point.y > m_nThumbTop ? SB_PAGEDOWN : SB_PAGEUP);
        RecalcThumb();
    }

    m_bUpPressed = false;
    m_bDownPressed = false;
    m_bDragging = false;
    CStatic::OnLButtonUp(flags, point);
}

}  // namespace halvex
