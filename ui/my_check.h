// The skinned check box: a 12 x 12 box at the top-left corner, a 10 x 10 tick image and
// the caption to the right of the box. The tick state is the control's own (m_bTicked):
// only a mouse press on an enabled box or SetTicked changes it.
#pragma once

#include "platform/gui/controls.h"
#include "platform/gui/gdi.h"

namespace halvex {

// The tick images (bitmap resources, 10 x 10).
inline constexpr int kTickEnabled = 1002;
inline constexpr int kTickDisabled = 1003;

class CMyCheck : public CButton {
public:
    CMyCheck() = default;

    // Changes the tick of an enabled box; a disabled box keeps its state.
    void SetTicked(BOOL ticked);
    // Whether the box takes clicks and whether its box is drawn.
    void SetEnable(BOOL enable, BOOL drawBox);
    void SetBkColor(COLORREF color);

    BOOL m_bTicked = FALSE;                 // the tick state; owners read it directly
    COLORREF m_clrBk = RGB(237, 237, 237);  // fill of the whole control
    BOOL m_bEnabled = TRUE;                 // takes clicks, enabled colours
    BOOL m_bDrawBox = TRUE;                 // draw the box (fill and outline)

protected:
    void PreSubclassWindow() override;
    void DrawItem(LPDRAWITEMSTRUCT item) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
};

}  // namespace halvex
