/*
 * Measures a font on a memory device context and scales dialog units by the two sizes found, so a
 * box grows with its font.
 */
#include "platform/gui/dialog_units.h"

#include "platform/gui/dc.h"

namespace halvex {

CSize DialogBaseUnits(HFONT font) {
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    if (font) dc.SelectObject(static_cast<HGDIOBJ>(font));
    TEXTMETRICW metrics;
    dc.GetTextMetrics(&metrics);
    CSize letters = dc.GetTextExtent(u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // cx / 26 is twice the average of the 52 letters, and (n + 1) / 2 halves it with rounding: 338
    // pixels give 13, then 7.
    return CSize((letters.cx / 26 + 1) / 2, metrics.tmHeight);
}

int DialogUnitsToPixelsX(int units, int baseX) { return MulDiv(units, baseX, 4); }

int DialogUnitsToPixelsY(int units, int baseY) { return MulDiv(units, baseY, 8); }

PixelBox DialogBoxToPixels(int x, int y, int cx, int cy, int baseX, int baseY) {
    return {DialogUnitsToPixelsX(x, baseX), DialogUnitsToPixelsY(y, baseY), DialogUnitsToPixelsX(cx, baseX),
            DialogUnitsToPixelsY(cy, baseY)};
}

}  // namespace halvex
