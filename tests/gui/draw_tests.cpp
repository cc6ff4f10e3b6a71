// Pixel rules of the device context: what each call covers, exactly.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <zlib.h>
#endif

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/gui/dc.h"
#include "platform/gui/png_file.h"
#include "tests/support/test_support.h"

namespace halvex {
namespace {

// Draws on small in-memory surfaces through a device context and compares the resulting pixels
// with exact expectations. Canvas pairs a white surface with the context that draws on it, and
// Source is a memory context whose bitmap serves as the origin of copies. Expected shapes are
// written as rows of letters, which Picture produces from the surface, while Count checks that
// nothing beyond the expected pixels was touched. Pens, brushes, clips and modes stay in the
// context from call to call, so the order of selecting, saving and restoring matters. The last
// test writes a surface as PNG and checks the file's contents.
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kGreen = RGB(0, 255, 0);

// A white canvas with a device context on it.
struct Canvas {
    explicit Canvas(int w = 16, int h = 16) : surface(w, h), dc(&surface) { surface.Fill(kWhite); }
    // The surface as rows of characters: '.' white, 'R', 'G', 'B' and '?' for others.
    std::vector<std::string> Picture() const {
        std::vector<std::string> rows;
        for (int y = 0; y < surface.Height(); ++y) {
            std::string row;
            for (int x = 0; x < surface.Width(); ++x) {
                const COLORREF c = surface.GetPixel(x, y);
                // A colour outside the four becomes '?', which no expected picture contains, so a
                // blended or wrong pixel fails the comparison.
                row += c == kWhite ? '.' : c == kRed ? 'R' : c == kGreen ? 'G' : c == kBlue ? 'B' : '?';
            }
            rows.push_back(row);
        }
        return rows;
    }
    int Count(COLORREF color) const {
        int n = 0;
        for (int y = 0; y < surface.Height(); ++y)
            for (int x = 0; x < surface.Width(); ++x) n += surface.GetPixel(x, y) == color;
        return n;
    }
    // The surface is declared before dc because members are built in this order and dc is given
    // its address; on destruction dc goes first.
    Surface surface;
    CDC dc;
};

TEST(DrawLine, LeavesOutTheEndPoint) {
    // The pixels a line must set, in drawing order; an empty set is a line whose start and end are
    // the same point.
    struct Case { CPoint from, to; std::vector<CPoint> set; };
    const Case cases[] = {
        {{0, 0}, {5, 0}, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}},
        {{3, 5}, {3, 2}, {{3, 5}, {3, 4}, {3, 3}}},
        {{0, 0}, {3, 3}, {{0, 0}, {1, 1}, {2, 2}}},
        {{4, 4}, {4, 4}, {}},
    };
    for (const Case& c : cases) {
        Canvas canvas;
        CPen pen(PS_SOLID, 1, kRed);
        canvas.dc.SelectObject(&pen);
        canvas.dc.MoveTo(c.from);
        canvas.dc.LineTo(c.to);
        // An equal count together with each listed pixel being red proves that the line set
        // exactly these pixels and no others.
        EXPECT_EQ(canvas.Count(kRed), static_cast<int>(c.set.size())) << c.to.x << "," << c.to.y;
        for (const CPoint& p : c.set) EXPECT_EQ(canvas.surface.GetPixel(p.x, p.y), kRed);
        // The position moves to the end point although that pixel is not drawn, so a following
        // LineTo would start there and fill it in.
        EXPECT_EQ(canvas.dc.GetCurrentPosition(), c.to);
    }
}

TEST(DrawLine, FrameOfFourLinesClosesTheRectangle) {
    // The frame the dialogs draw: (l,t)-(l,b); (r,b-1)-(l,b-1); (r-1,b)-(r-1,t); (r,t)-(l,t).
    Canvas canvas(6, 5);
    // A pen of width 0 still draws lines one pixel wide.
    CPen pen(PS_SOLID, 0, kRed);
    canvas.dc.SelectObject(&pen);
    const int l = 0, t = 0, r = 6, b = 5;
    // Each line leaves out its end point, and another line covers it. The first sets (0, 0) to (0,
    // 4); the second starts off the surface at (6, 4) and stops before (0, 4), already set. The
    // third stops before (5, 0), which the fourth sets on its way from (6, 0).
    canvas.dc.MoveTo(l, t); canvas.dc.LineTo(l, b);
    canvas.dc.MoveTo(r, b - 1); canvas.dc.LineTo(l, b - 1);
    canvas.dc.MoveTo(r - 1, b); canvas.dc.LineTo(r - 1, t);
    canvas.dc.MoveTo(r, t); canvas.dc.LineTo(l, t);
    EXPECT_EQ(canvas.Picture(), (std::vector<std::string>{"RRRRRR", "R....R", "R....R", "R....R", "RRRRRR"}));
}

TEST(DrawRectangle, OutlineWithPenInsideWithBrush) {
    Canvas canvas(7, 6);
    CPen pen(PS_SOLID, 1, kRed);
    CBrush brush(kBlue);
    canvas.dc.SelectObject(&pen);
    canvas.dc.SelectObject(&brush);
    // The right and bottom edges are exclusive: the outline lies on columns 1 to 5 and rows 1 to
    // 4, which leaves the brush columns 2 to 4 and rows 2 to 3.
    canvas.dc.Rectangle(1, 1, 6, 5);
    EXPECT_EQ(canvas.Picture(), (std::vector<std::string>{
        ".......", ".RRRRR.", ".RBBBR.", ".RBBBR.", ".RRRRR.", "......."}));
}

TEST(DrawRectangle, NullPenFillsOnePixelLessHollowBrushLeavesInside) {
    {
        Canvas canvas(6, 5);
        CBrush brush(kBlue);
        canvas.dc.SelectStockObject(NULL_PEN);
        canvas.dc.SelectObject(&brush);
        // With a pen the shape would cover columns 1 to 4 and rows 1 to 3. Without one the fill
        // also loses the last column and row, leaving 3 x 2 pixels.
        canvas.dc.Rectangle(1, 1, 5, 4);
        EXPECT_EQ(canvas.Picture(), (std::vector<std::string>{"......", ".BBB..", ".BBB..", "......", "......"}));
    }
    {
        Canvas canvas(6, 5);
        CPen pen(PS_SOLID, 0, kRed);
        canvas.dc.SelectObject(&pen);
        canvas.dc.SelectStockObject(HOLLOW_BRUSH);
        canvas.dc.Rectangle(5, 4, 1, 1);  // corners in either order
        EXPECT_EQ(canvas.Picture(), (std::vector<std::string>{"......", ".RRRR.", ".R..R.", ".RRRR.", "......"}));
    }
}

TEST(DrawRoundRect, CornersOfAFiveByFiveEllipse) {
    // The progress bar's outline: 12 pixels high, 5 x 5 corner ellipse, hollow brush.
    // A 5-pixel ellipse cuts one pixel off each corner.
    Canvas canvas(10, 12);
    CPen pen(PS_SOLID, 0, kRed);
    canvas.dc.SelectObject(&pen);
    canvas.dc.SelectStockObject(HOLLOW_BRUSH);
    canvas.dc.RoundRect(0, 0, 10, 12, 5, 5);
    EXPECT_EQ(canvas.Picture(), (std::vector<std::string>{
        ".RRRRRRRR.",
        "R........R",
        "R........R",
        "R........R",
        "R........R",
        "R........R",
        "R........R",
        "R........R",
        "R........R",
        "R........R",
        "R........R",
        ".RRRRRRRR.",
    }));
}

TEST(DrawRoundRect, BrushFillsInsideTheOutlineOnly) {
    Canvas canvas(11, 9);
    CPen pen(PS_SOLID, 1, kRed);
    CBrush brush(kBlue);
    canvas.dc.SelectObject(&pen);
    canvas.dc.SelectObject(&brush);
    // The box covers columns 1 to 10 and rows 1 to 8. The 7-pixel ellipse takes two pixels off
    // each end of the outermost rows and one off the next, so the outline steps diagonally and the
    // corner pixels outside it stay white.
    canvas.dc.RoundRect(1, 1, 11, 9, 7, 7);
    EXPECT_EQ(canvas.Picture(), (std::vector<std::string>{
        "...........",
        "...RRRRRR..",
        "..RBBBBBBR.",
        ".RBBBBBBBBR",
        ".RBBBBBBBBR",
        ".RBBBBBBBBR",
        ".RBBBBBBBBR",
        "..RBBBBBBR.",
        "...RRRRRR..",
    }));
}

TEST(DrawRoundRect, SmallEllipseIsARectangle) {
    Canvas a(6, 5), b(6, 5);
    CPen pen(PS_SOLID, 1, kRed);
    a.dc.SelectObject(&pen);
    b.dc.SelectObject(&pen);
    // A 2 x 2 ellipse is too small to cut a corner pixel, so the result must match Rectangle pixel
    // for pixel.
    a.dc.RoundRect(0, 0, 6, 5, 2, 2);
    b.dc.Rectangle(0, 0, 6, 5);
    EXPECT_EQ(a.Picture(), b.Picture());
}

TEST(DrawFill, FillRectAndFillSolidRectCoverLeftToRightMinusOne) {
    Canvas canvas(6, 4);
    CBrush brush(kBlue);
    const CRect r(1, 1, 4, 3);
    canvas.dc.FillRect(&r, &brush);
    EXPECT_EQ(canvas.Picture(), (std::vector<std::string>{"......", ".BBB..", ".BBB..", "......"}));
    // This overload takes a position and a size, not edges: x = 4 and width 2 cover columns 4 and
    // 5.
    canvas.dc.FillSolidRect(4, 0, 2, 1, kGreen);
    EXPECT_EQ(canvas.surface.GetPixel(4, 0), kGreen);
    EXPECT_EQ(canvas.surface.GetPixel(5, 0), kGreen);
    EXPECT_EQ(canvas.Count(kGreen), 2);
    EXPECT_EQ(canvas.dc.GetBkColor(), kGreen);  // as in MFC
    // A rectangle of zero width covers nothing, so the blue count stays at the 3 x 2 = 6 pixels of
    // the first fill.
    const CRect empty(3, 3, 3, 4);
    canvas.dc.FillRect(&empty, &brush);
    EXPECT_EQ(canvas.Count(kBlue), 6);
}

TEST(DrawClip, IntersectClipRectSaveAndRestore) {
    Canvas canvas(6, 4);
    CBrush brush(kBlue);
    const CRect all(0, 0, 6, 4);
    // Saving comes before the pen, text colour and clip are changed, so that the restore below has
    // to bring back all three. The first saved level is number 1.
    const int saved = canvas.dc.SaveDC();
    EXPECT_EQ(saved, 1);
    CPen pen(PS_SOLID, 1, kRed);
    canvas.dc.SelectObject(&pen);
    canvas.dc.SetTextColor(kRed);
    canvas.dc.IntersectClipRect(1, 1, 3, 3);
    // Clips accumulate by intersection: columns 1 to 2 and rows 1 to 2, cut by columns 2 to 5 and
    // rows 0 to 5, leave column 2 with rows 1 and 2.
    canvas.dc.IntersectClipRect(2, 0, 6, 6);
    CRect box;
    EXPECT_EQ(canvas.dc.GetClipBox(&box), SIMPLEREGION);
    EXPECT_EQ(box, CRect(2, 1, 3, 3));
    canvas.dc.FillRect(&all, &brush);
    EXPECT_EQ(canvas.Picture(), (std::vector<std::string>{"......", "..B...", "..B...", "......"}));
    // -1 restores the most recent save and uses it up, which is why the same call fails at the
    // end.
    EXPECT_TRUE(canvas.dc.RestoreDC(-1));
    EXPECT_EQ(canvas.dc.GetTextColor(), RGB(0, 0, 0));
    EXPECT_EQ(canvas.dc.GetCurrentPen(), GetStockObject(BLACK_PEN));
    canvas.dc.FillRect(&all, &brush);
    // All 6 x 4 = 24 pixels are blue, so the clip is gone as well.
    EXPECT_EQ(canvas.Count(kBlue), 24);
    EXPECT_FALSE(canvas.dc.RestoreDC(-1));  // nothing saved any more
}

TEST(DrawClip, SelectClipRgnSetsAndRemovesTheClip) {
    Canvas canvas(6, 4);
    CRgn region;
    region.CreateRectRgn(0, 0, 2, 2);
    canvas.dc.SelectClipRgn(&region);
    canvas.dc.FillSolidRect(0, 0, 6, 4, kBlue);
    EXPECT_EQ(canvas.Count(kBlue), 4);
    // A null region removes the clip, it does not clip everything away; the cast picks the handle
    // overload over the one taking a CRgn pointer.
    canvas.dc.SelectClipRgn(static_cast<HRGN>(nullptr));
    canvas.dc.FillSolidRect(0, 0, 6, 4, kGreen);
    EXPECT_EQ(canvas.Count(kGreen), 24);
}

TEST(DrawClip, DeviceOriginAndClipPlaceAChildWindow) {
    // A child at (3, 1), 3 x 2 pixels, inside its top-level window's surface.
    Canvas canvas(8, 4);
    canvas.dc.SetDeviceOrigin(CPoint(3, 1));
    canvas.dc.SetDeviceClip(CRect(3, 1, 6, 3));
    // The fill is far larger than the child on all sides, so the picture shows the device clip
    // alone. That clip is given in surface coordinates, whereas drawing coordinates start at the
    // device origin.
    canvas.dc.FillSolidRect(-5, -5, 50, 50, kBlue);
    EXPECT_EQ(canvas.Picture(), (std::vector<std::string>{"........", "...BBB..", "...BBB..", "........"}));
    canvas.dc.SetPixel(0, 0, kRed);
    EXPECT_EQ(canvas.surface.GetPixel(3, 1), kRed);
    EXPECT_EQ(canvas.dc.GetPixel(0, 0), kRed);
    // A region is relative to the child, the viewport origin moves logical points.
    CRgn region;
    region.CreateRectRgn(1, 0, 2, 1);
    canvas.dc.SelectClipRgn(&region);
    // The region's pixel (1, 0) is surface pixel (4, 1) once the device origin (3, 1) is added.
    // The viewport origin takes logical (0, 0) to the same place. A region that also moved with
    // the viewport would sit at (5, 1), and the fill would miss it.
    canvas.dc.SetViewportOrg(1, 0);
    canvas.dc.FillSolidRect(0, 0, 1, 1, kGreen);
    EXPECT_EQ(canvas.surface.GetPixel(4, 1), kGreen);
    EXPECT_EQ(canvas.Count(kGreen), 1);
}

// A memory DC with a bitmap of the given rows ('R', 'G', 'B', '.').
struct Source {
    // Expects at least one row and takes the width from the first, so the rows should have equal
    // length.
    explicit Source(const std::vector<std::string>& rows) {
        dc.CreateCompatibleDC(nullptr);
        bitmap.CreateCompatibleBitmap(&dc, static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
        // The bitmap must be selected before the SetPixel calls, since a memory context draws into
        // whichever bitmap it holds.
        dc.SelectObject(&bitmap);
        for (int y = 0; y < static_cast<int>(rows.size()); ++y)
            for (int x = 0; x < static_cast<int>(rows[y].size()); ++x) {
                const char c = rows[y][x];
                dc.SetPixel(x, y, c == 'R' ? kRed : c == 'G' ? kGreen : c == 'B' ? kBlue : kWhite);
            }
    }
    CDC dc;
    CBitmap bitmap;
};

TEST(DrawBlt, BitBltCopiesTheRectangleAndClipsToTheSource) {
    Source src({"RG", "BR"});
    Canvas canvas(4, 3);
    EXPECT_TRUE(canvas.dc.BitBlt(1, 1, 3, 2, &src.dc, 0, 0, SRCCOPY));
    // The third column lies outside the 2 x 2 source and leaves the target alone.
    EXPECT_EQ(canvas.Picture(), (std::vector<std::string>{"....", ".RG.", ".BR."}));
}

TEST(DrawBlt, StretchBltRepeatsSourcePixels) {
    Source column({"R", "G", "B"});
    Canvas canvas(3, 6);
    // One source pixel becomes a block 3 wide and 2 high, since 3 / 1 = 3 and 6 / 3 = 2.
    EXPECT_TRUE(canvas.dc.StretchBlt(0, 0, 3, 6, &column.dc, 0, 0, 1, 3, SRCCOPY));
    EXPECT_EQ(canvas.Picture(), (std::vector<std::string>{"RRR", "RRR", "GGG", "GGG", "BBB", "BBB"}));

    Source square({"RG", "BR"});
    Canvas big(4, 4);
    big.dc.StretchBlt(0, 0, 4, 4, &square.dc, 0, 0, 2, 2, SRCCOPY);
    EXPECT_EQ(big.Picture(), (std::vector<std::string>{"RRGG", "RRGG", "BBRR", "BBRR"}));
    // Enlarging repeats pixels in every stretch mode.
    for (int mode : {WHITEONBLACK, COLORONCOLOR, HALFTONE}) {
        Canvas again(4, 4);
        again.dc.SetStretchBltMode(mode);
        again.dc.StretchBlt(0, 0, 4, 4, &square.dc, 0, 0, 2, 2, SRCCOPY);
        EXPECT_EQ(again.Picture(), big.Picture()) << mode;
    }
}

TEST(DrawBlt, ShrinkingCombinesThePixelsByTheStretchMode) {
    constexpr COLORREF kEdge = RGB(182, 182, 182);
    // Four pixels onto two: (edge, white) and (red, blue) each collapse onto one.
    CDC src;
    src.CreateCompatibleDC(nullptr);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&src, 4, 1);
    src.SelectObject(&bitmap);
    const COLORREF row[4] = {kEdge, kWhite, kRed, kBlue};
    for (int x = 0; x < 4; ++x) src.SetPixel(x, 0, row[x]);
    // Expected colours per channel: BLACKONWHITE combines with AND, so red and blue give black;
    // WHITEONBLACK with OR, giving magenta. HALFTONE averages and rounds halves up: (182 + 255) /
    // 2 = 218.5 becomes 219, and 255 / 2 = 127.5 becomes 128.
    struct Case {
        int mode;
        COLORREF left, right;
    } cases[] = {
        {BLACKONWHITE, kEdge, RGB(0, 0, 0)},
        {WHITEONBLACK, kWhite, RGB(255, 0, 255)},
        {COLORONCOLOR, kWhite, kBlue},  // the pixel under each centre, the other dropped
        {HALFTONE, RGB(219, 219, 219), RGB(128, 0, 128)},
    };
    for (const Case& c : cases) {
        Canvas canvas(2, 1);
        // The setter returns the previous mode; a fresh canvas for each case is what makes that
        // the default.
        EXPECT_EQ(BLACKONWHITE, canvas.dc.SetStretchBltMode(c.mode));  // the default
        EXPECT_EQ(c.mode, canvas.dc.GetStretchBltMode());
        canvas.dc.StretchBlt(0, 0, 2, 1, &src, 0, 0, 4, 1, SRCCOPY);
        EXPECT_EQ(c.left, canvas.surface.GetPixel(0, 0)) << c.mode;
        EXPECT_EQ(c.right, canvas.surface.GetPixel(1, 0)) << c.mode;
    }

    // A 26-pixel column with a dark first and last pixel, shrunk to 24 by default, keeps
    // both ends: they are AND-ed with the white pixels next to them.
    CBitmap columnBits;
    CDC column;
    column.CreateCompatibleDC(nullptr);
    columnBits.CreateCompatibleBitmap(&column, 1, 26);
    column.SelectObject(&columnBits);
    column.FillSolidRect(0, 0, 1, 26, kWhite);
    column.SetPixel(0, 0, kEdge);
    column.SetPixel(0, 25, kEdge);
    Canvas shrunk(1, 24);
    // 182 AND 255 is 182, so a dark end row stays dark when it shares a target row with white;
    // dropping rows instead could lose it.
    shrunk.dc.StretchBlt(0, 0, 1, 24, &column, 0, 0, 1, 26, SRCCOPY);
    EXPECT_EQ(kEdge, shrunk.surface.GetPixel(0, 0));
    EXPECT_EQ(kEdge, shrunk.surface.GetPixel(0, 23));
    EXPECT_EQ(kWhite, shrunk.surface.GetPixel(0, 12));

    // The mode is part of the saved state; an unknown mode is refused.
    Canvas state(1, 1);
    const int saved = state.dc.SaveDC();
    state.dc.SetStretchBltMode(HALFTONE);
    // A return of 0 reports the refusal, as a valid call returns the former mode.
    EXPECT_EQ(0, state.dc.SetStretchBltMode(7));
    state.dc.RestoreDC(saved);
    EXPECT_EQ(BLACKONWHITE, state.dc.GetStretchBltMode());
}

TEST(DrawBlt, TransparentBltSkipsTheKeyColour) {
    Source tick({".R.", "R.R", ".G."});
    Canvas canvas(3, 3);
    // On a blue ground a skipped pixel shows blue and a copied white one shows white; on the white
    // canvas the two would look alike.
    canvas.surface.Fill(kBlue);
    EXPECT_TRUE(canvas.dc.TransparentBlt(0, 0, 3, 3, &tick.dc, 0, 0, 3, 3, kWhite));
    EXPECT_EQ(canvas.Picture(), (std::vector<std::string>{"BRB", "RBR", "BGB"}));
    // Stretched, with a key that is not white: white is then copied.
    Canvas wide(6, 3);
    wide.surface.Fill(kBlue);
    wide.dc.TransparentBlt(0, 0, 6, 3, &tick.dc, 0, 0, 3, 3, kRed);
    EXPECT_EQ(wide.Picture(), (std::vector<std::string>{"..BB..", "BB..BB", "..GG.."}));
}

TEST(DrawBlt, MemoryDcDrawsIntoItsBitmapAndCopiesOut) {
    Canvas window(5, 5);
    CDC mem;
    ASSERT_TRUE(mem.CreateCompatibleDC(&window.dc));
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&window.dc, 3, 3));
    EXPECT_EQ(bitmap.GetSize(), CSize(3, 3));
    EXPECT_EQ(window.dc.SelectObject(&bitmap), nullptr);  // a window DC takes no bitmap
    // A memory context already holds a default bitmap, so selecting another returns a non-null
    // handle. It is kept to be put back once the copy is done, which releases the test's own
    // bitmap.
    const HBITMAP old = mem.SelectObject(&bitmap);
    ASSERT_NE(old, nullptr);
    mem.FillSolidRect(0, 0, 3, 3, kGreen);
    mem.SetPixel(1, 1, kRed);
    window.dc.BitBlt(2, 2, 3, 3, &mem, 0, 0, SRCCOPY);
    mem.SelectObject(old);
    EXPECT_EQ(window.Picture(), (std::vector<std::string>{".....", ".....", "..GGG", "..GRG", "..GGG"}));
    BITMAP info;
    EXPECT_GT(bitmap.GetBitmap(&info), 0);
    EXPECT_EQ(info.bmWidth, 3);
    EXPECT_EQ(info.bmBitsPixel, 32);
}

TEST(DrawObjects, DeletedWhileSelectedStaysUsableUntilDeselected) {
    Canvas canvas(4, 1);
    HPEN pen = CreatePen(PS_SOLID, 1, kRed);
    const HGDIOBJ old = canvas.dc.SelectObject(pen);
    // Saving adds a second hold on the pen, beside the current selection. Deleting it then reports
    // success while both remain, and the line below still comes out red.
    canvas.dc.SaveDC();
    EXPECT_TRUE(DeleteObject(pen));
    canvas.dc.MoveTo(0, 0);
    canvas.dc.LineTo(2, 0);
    EXPECT_EQ(canvas.Count(kRed), 2);
    // This drops the saved state's hold; the pen is still the selected one.
    canvas.dc.RestoreDC(-1);
    canvas.dc.SelectObject(old);  // the last hold: the pen is freed now
    EXPECT_EQ(canvas.dc.GetCurrentPen(), GetStockObject(BLACK_PEN));
    EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH)));  // stock objects stay
    // Reading the colour through the handle shows that the stock brush outlived the delete that
    // reported success.
    EXPECT_EQ(static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))->color, kWhite);
}

TEST(DrawObjects, RectHelpers) {
    CRect r(10, 20, 30, 60);
    EXPECT_EQ(r.Width(), 20);
    EXPECT_EQ(r.Height(), 40);
    // Left and top edges belong to the rectangle, right and bottom do not, the same rule the fills
    // follow.
    EXPECT_TRUE(r.PtInRect(CPoint(10, 20)));
    EXPECT_FALSE(r.PtInRect(CPoint(30, 20)));
    r.DeflateRect(1, 2);
    EXPECT_EQ(r, CRect(11, 22, 29, 58));
    r.OffsetRect(-11, -22);
    EXPECT_EQ(r, CRect(0, 0, 18, 36));
    CRect i;
    // The two rectangles share the edge x = 5 but no pixel, which counts as no intersection and
    // leaves the result empty.
    EXPECT_FALSE(i.IntersectRect(CRect(0, 0, 5, 5), CRect(5, 0, 9, 5)));
    EXPECT_TRUE(i.IsRectEmpty());
    // 9 points at 96 dots per inch are 9 * 96 / 72 = 12 pixels.
    EXPECT_EQ(MulDiv(9, 96, 72), 12);
    // -3 / 2 is -1.5, and halves round away from zero, giving -2.
    EXPECT_EQ(MulDiv(-3, 1, 2), -2);
    EXPECT_EQ(RGB(1, 2, 3), 0x030201u);
    EXPECT_EQ(GetBValue(RGB(1, 2, 3)), 3);
}

#ifdef _WIN32
// The chunks of a PNG file as type and data, each checked against its CRC; empty when the
// signature is not PNG's, a chunk runs past the end or a CRC is wrong.
std::vector<std::pair<std::string, std::string>> PngChunks(const std::string& png) {
    // PNG numbers are stored high byte first. The cast to an unsigned byte keeps values above 0x7F
    // from being sign-extended into the upper bits.
    const auto u32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<std::uint8_t>(png[at + i]);
        return v;
    };
    if (png.compare(0, 8, "\x89PNG\r\n\x1A\n") != 0) return {};
    std::vector<std::pair<std::string, std::string>> chunks;
    for (std::size_t at = 8; at < png.size();) {
        // A chunk needs 12 bytes besides its data: length, type and CRC of 4 each. Testing for
        // them first keeps the subtraction from wrapping and the length from being read past the
        // end; comparing against what remains also avoids overflow for a huge length.
        if (png.size() - at < 12 || u32(at) > png.size() - at - 12) return {};
        const std::uint32_t length = u32(at);
        // The CRC covers the type and the data but not the length field, hence the start at + 4.
        const std::string typeAndData = png.substr(at + 4, 4 + length);
        const auto crc = crc32(0, reinterpret_cast<const Bytef*>(typeAndData.data()),
                               static_cast<uInt>(typeAndData.size()));
        if (crc != u32(at + 8 + length)) return {};
        chunks.emplace_back(typeAndData.substr(0, 4), typeAndData.substr(4));
        at += 12 + length;
    }
    return chunks;
}
#endif

TEST(DrawSurface, SavePngWritesAFile) {
    Surface s(3, 2);
    s.SetPixel(1, 1, kRed);
    EXPECT_EQ(s.GetPixel(1, 1), kRed);
    EXPECT_EQ(s.GetPixel(3, 0), CLR_INVALID);
    test::TempDir dir;
    const auto file = dir.path() / "window.png";
    ASSERT_TRUE(s.SavePng(file));
    const std::string bytes = test::ReadFile(file);
    EXPECT_EQ(bytes.substr(1, 3), "PNG");
#ifdef _WIN32
    // The Windows form reads no PNG: its file is read here. A 3 x 2 header of 8-bit RGB,
    // then the rows, each after its filter byte (none): black but for the red pixel.
    const std::vector<std::pair<std::string, std::string>> chunks = PngChunks(bytes);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].first, "IHDR");
    // Width 3, height 2, then depth 8 (octal 10), colour type 2 for RGB and three zero bytes. The
    // explicit length 13 is needed because the text contains zero bytes.
    EXPECT_EQ(chunks[0].second, std::string("\0\0\0\3" "\0\0\0\2" "\10\2\0\0\0", 13));
    EXPECT_EQ(chunks[1].first, "IDAT");
    EXPECT_EQ(chunks[2], std::make_pair(std::string("IEND"), std::string()));
    // Room for exactly 2 rows of 1 filter byte and 9 colour bytes, 20 in all. The 0x7F filler
    // cannot pass for black if something is left unwritten, and a longer stream makes uncompress
    // fail.
    std::string rows(2 * (1 + 3 * 3), '\x7F');
    uLongf size = static_cast<uLongf>(rows.size());
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(rows.data()), &size,
                         reinterpret_cast<const Bytef*>(chunks[1].second.data()),
                         static_cast<uLong>(chunks[1].second.size())),
              Z_OK);
    EXPECT_EQ(rows.substr(0, size), std::string("\0" "\0\0\0" "\0\0\0" "\0\0\0"
                                                "\0" "\0\0\0" "\xFF\0\0" "\0\0\0", 20));
#else
    // Read back, the pixels are the surface's.
    const std::optional<IconImage> back =
        DecodePngImage({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->width, 3);
    ASSERT_EQ(back->height, 2);
    // Decoded pixels have alpha in the top byte and red below it, unlike COLORREF with red lowest;
    // the surface's pixels come back fully opaque.
    EXPECT_EQ(back->Pixel(1, 1), 0xFFFF0000u);
    EXPECT_EQ(back->Pixel(0, 0), 0xFF000000u);
#endif
    // Saving does not create the missing folder, it reports failure.
    EXPECT_FALSE(s.SavePng(dir.path() / "missing" / "window.png"));
    EXPECT_TRUE(Surface(0, 5).IsEmpty());
    // One pixel over the limit gives an empty surface, the same result as a side of zero.
    EXPECT_TRUE(Surface(Surface::kMaxSide + 1, 1).IsEmpty());
}

}  // namespace
}  // namespace halvex
