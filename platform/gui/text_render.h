// Text of the window layer. On Linux through Pango and fontconfig (text_render_posix.cpp):
// one font map for the process, at 96 dpi, with the program's own fontconfig rules
// (fonts.conf: "宋体", "SimSun" and "System" are AR PL UMing; bold is fontconfig's
// synthetic emboldening for a face without a bold cut); glyphs are antialiased in grey
// with fixed options, so the same text gives the same pixels everywhere. On Windows
// through GDI (text_render_win.cpp): "宋体" with GB2312_CHARSET, "System" too, unsmoothed,
// bold as GDI makes it.
//
// Lines are measured as Windows measures SimSun: a line is one cell high, the cell is
// the em box (12 pixels at 9 points, 11 at 8), and the baseline sits where the face's
// ascent and descent, scaled onto the cell, put it (10 pixels down in a 12-pixel cell).
// Widths are the engine's advances: 6 pixels a Latin letter and 12 an ideograph at
// 9 points with Pango's hinting and with GDI.
//
// Safe to call from any thread, but not from destructors of static objects (the text
// system is handed back at exit).
#pragma once

#include <string>

#include "platform/gui/gdi.h"
#include "platform/gui/surface.h"
#include "platform/text.h"

namespace halvex {

struct TextBlock {
    WStringView text;
    const LOGFONTW* font = nullptr;  // nullptr: "宋体" 9 points
    int wrapWidth = -1;              // > 0: wrap at word (else character) boundaries
    int align = 0;                   // within wrapWidth: 0 left, 1 centre, 2 right
    bool endEllipsis = false;        // with wrapWidth: one line, cut with "..."
};

// The logical extent of the block: advance width and line heights.
CSize MeasureText(const TextBlock& block);

// Draws the block with its top-left corner at origin (surface coordinates), inside
// clip (surface coordinates), in the colour given.
void DrawTextBlock(Surface& surface, const CRect& clip, CPoint origin, const TextBlock& block,
                   COLORREF color);

// Cell height, ascent and descent as above; average width = a Latin letter's, maximum
// = an ideograph's.
TEXTMETRICW GetFontMetrics(const LOGFONTW* font);

// The family the system really uses for the font (UTF-8), e.g. "AR PL UMing CN": the
// match of fontconfig, or the name table of the face GDI took.
std::string ResolvedFamily(const LOGFONTW* font);

}  // namespace halvex
