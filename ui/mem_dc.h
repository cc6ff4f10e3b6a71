// An off-screen drawing surface: everything drawn into it is copied to its target device
// context in one block when it is destroyed, so the target never shows a half-drawn
// control.
#pragma once

#include "platform/gui/dc.h"
#include "platform/gui/gdi.h"

namespace halvex {

class CMemDC : public CDC {
public:
    // `rect` has its origin at (0, 0) in the target's coordinates.
    CMemDC(CDC* target, const CRect& rect);
    ~CMemDC() override;

private:
    CBitmap m_bitmap;                 // the memory bitmap, owned
    HGDIOBJ m_pOldBitmap = nullptr;   // the bitmap selected before it
    CDC* m_pDC;                       // the target
    CRect m_rect;                     // the part of the target it covers
};

}  // namespace halvex
