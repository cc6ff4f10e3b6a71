// Drawing the skinned dialogs and controls share: the one-pixel frame along a client
// area and a bitmap drawn with one colour left out.
#pragma once

#include "platform/gui/dc.h"
#include "platform/gui/gdi.h"

namespace halvex {

// The one-pixel frame on the edge of `client`, in the pen selected into `dc`: the left
// and top lines on the first column and row, the right and bottom ones on the last.
void DrawClientFrame(CDC& dc, const CRect& client);

// The whole of `bitmap` stretched onto `target`, its pixels of colour `key` left out so
// that what lies under them shows through. The bitmap is first copied into one compatible
// with `dc`, so a resource bitmap of another colour depth is keyed in the target's format.
void DrawKeyedBitmap(CDC* dc, CBitmap& bitmap, const CRect& target, COLORREF key);

}  // namespace halvex
