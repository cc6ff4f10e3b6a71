#include "ui/background_brush.h"

#include "platform/gui/messages.h"

namespace halvex {

CBackgroundBrush::~CBackgroundBrush() {
    if (brush_) DeleteObject(brush_);
}

HBRUSH CBackgroundBrush::OnCtlColor(CDC* dc, UINT ctlColor, COLORREF color, HBRUSH otherwise) {
    if (ctlColor != CTLCOLOR_DLG && ctlColor != CTLCOLOR_STATIC) return otherwise;
    dc->SetBkColor(color);
    if (brush_ && brush_->color != color) {
        DeleteObject(brush_);
        brush_ = nullptr;
    }
    if (!brush_) brush_ = CreateSolidBrush(color);
    return brush_;
}

}  // namespace halvex
