// The geometry of dialog templates: a template's positions and sizes are dialog units,
// which scale with the template's font, so a dialog keeps its proportions in any font.
#pragma once

#include "platform/gui/gdi.h"

namespace halvex {

// Base units of a font as the dialog manager measures them: x = the average width of
// the 52 Latin letters, rounded; y = the font height.
CSize DialogBaseUnits(HFONT font);

// Dialog units to pixels as MapDialogRect does: horizontal units are a quarter of the
// font's average character width (baseX), vertical ones an eighth of its height (baseY).
// Each is MulDiv(units, base, 4 or 8): the product divided, rounded half away from zero.
int DialogUnitsToPixelsX(int units, int baseX);
int DialogUnitsToPixelsY(int units, int baseY);

struct PixelBox {
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
};

// Position and size of a template (or control) box in pixels, each of x, y, cx, cy
// mapped on its own, as the dialog manager does when it creates a dialog's windows.
PixelBox DialogBoxToPixels(int x, int y, int cx, int cy, int baseX, int baseY);

}  // namespace halvex
