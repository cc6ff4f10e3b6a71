// The skinned progress bar: a 12-pixel-high rounded bar with a blue fill of
// position / maximum. Owners set m_nPos and m_nMax directly and invalidate the control.
#pragma once

#include "platform/gui/controls.h"

namespace halvex {

class CMyProgressCtrl : public CButton {
public:
    int m_nPos = 0;  // current position
    int m_nMax = 0;  // maximum; set by the owner before the bar is painted, never 0

protected:
    void PreSubclassWindow() override;
    void DrawItem(LPDRAWITEMSTRUCT item) override;
};

}  // namespace halvex
