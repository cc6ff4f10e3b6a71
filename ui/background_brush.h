// The background of a skinned dialog: the dialog and its static controls are painted in
// one colour, through a brush made when first needed and kept until that colour changes.
#pragma once

#include "platform/gui/dc.h"
#include "platform/gui/gdi.h"

namespace halvex {

class CBackgroundBrush {
public:
    CBackgroundBrush() = default;
    ~CBackgroundBrush();
    CBackgroundBrush(const CBackgroundBrush&) = delete;
    CBackgroundBrush& operator=(const CBackgroundBrush&) = delete;

    // The answer to OnCtlColor: for the dialog itself and its static controls the text
    // background becomes `color` and the brush of `color` is returned; every other kind
    // of control gets `otherwise`, what the base class chose.
    HBRUSH OnCtlColor(CDC* dc, UINT ctlColor, COLORREF color, HBRUSH otherwise);

    // The brush last made; null before the first OnCtlColor of a dialog or static.
    HBRUSH Get() const { return brush_; }

private:
    HBRUSH brush_ = nullptr;
};

}  // namespace halvex
