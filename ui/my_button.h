// The skinned push button: a default three-piece skin (left cap, stretched middle, right
// cap) or a single glyph bitmap, with the caption centred over it. Bound to a push button
// of a dialog template, it makes the button owner-drawn and draws it in DrawItem.
#pragma once

#include "platform/gui/controls.h"
#include "platform/gui/gdi.h"

namespace halvex {

// The pieces of the default skin (bitmap resources), 26 pixels high.
inline constexpr int kButtonSkinLeft = 145;
inline constexpr int kButtonSkinMiddle = 146;
inline constexpr int kButtonSkinRight = 147;

class CMyButton : public CButton {
public:
    CMyButton();

    // The glyph bitmap (a resource number; -1 selects the default skin); repaints at once.
    void SetBitmapId(int id);
    // Whether a glyph skin gets its 1-pixel frame; repaints at once.
    void SetBorder(BOOL border);

    CRgn m_rgn;              // the region of the button's window
    BOOL m_bHover = FALSE;   // the mouse is over the button
    int m_nBitmapId = -1;    // glyph bitmap, -1 for the default skin
    BOOL m_bBorder = TRUE;   // frame around a glyph skin
    COLORREF m_clrBk;        // fill behind a glyph skin

protected:
    void PreSubclassWindow() override;
    void DrawItem(LPDRAWITEMSTRUCT item) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnMouseLeave() override;
    void OnSize(UINT type, int cx, int cy) override;

private:
    // m_rgn and the window's region: the client rectangle.
    void SetClientRegion();
    void DrawDefaultSkin(CDC* dc, const CRect& rect, bool pressed);
    void DrawGlyphSkin(CDC* dc, const CRect& rect, bool pressed);
    void DrawCaption(CDC* dc, const CRect& rect, bool pressed, bool disabled);
};

}  // namespace halvex
