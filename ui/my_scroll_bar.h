// The skinned vertical scroll bar: two arrow buttons, a draggable thumb, auto-repeat
// and page clicks, drawn from bitmaps. It reports to its parent by posting WM_VSCROLL
// with lParam 0 (so the parent sees its own window scroll bar) and the action in the
// low word of wParam. Only a drag changes m_nPos; line and page actions leave it to the
// parent.
//
// An owner gives range (positive), page and position with SetScrollState.
#pragma once

#include "platform/gui/controls.h"

namespace halvex {

// Scroll actions (low word of WM_VSCROLL's wParam).
inline constexpr UINT SB_LINEUP = 0;
inline constexpr UINT SB_LINEDOWN = 1;
inline constexpr UINT SB_PAGEUP = 2;
inline constexpr UINT SB_PAGEDOWN = 3;
inline constexpr UINT SB_THUMBTRACK = 5;

// The pieces (bitmap resources).
inline constexpr int kScrollUp = 131;
inline constexpr int kScrollDown = 132;
inline constexpr int kScrollThumbBottom = 133;
inline constexpr int kScrollThumbGrip = 134;
inline constexpr int kScrollThumb = 137;
inline constexpr int kScrollThumbTop = 138;

class CMyScrollBar : public CStatic {
public:
    // Timers: the first delay of a held arrow, then its repeat.
    static constexpr UINT_PTR kRepeatTimer = 1;
    static constexpr UINT_PTR kDelayTimer = 2;
    static constexpr UINT kDelayMs = 250;
    static constexpr UINT kRepeatMs = 50;

    // Range, page and position from the owner; the thumb follows at once.
    void SetScrollState(int range, unsigned int page, int pos);
    // The thumb geometry from range, page and position; then DrawBar.
    void RecalcThumb();
    // Paints the control at once through a client device context.
    void DrawBar();

    bool m_bUpPressed = false;    // the up arrow is held
    bool m_bDownPressed = false;  // the down arrow is held
    bool m_bDragging = false;     // the thumb is being dragged
    int m_nThumbTop = 16;         // top of the thumb, client pixels
    int m_nThumbHeight = 0;       // height of the thumb, from RecalcThumb
    double m_dUnitPixels = 0;     // pixels per scroll unit
    int m_nRange = 0;             // total number of units
    unsigned int m_nPage = 0;     // units visible at once
    int m_nPos = 0;               // first visible unit
    CPoint m_ptDrag;              // where the last drag step was anchored

protected:
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnPaint() override;
    void OnTimer(UINT_PTR id) override;

private:
    int ClientHeight() const;
    CRect UpArrow() const;
    CRect DownArrow() const;
    CRect ThumbHit() const;
    void Report(UINT action);
};

}  // namespace halvex
