// Text through Pango (Linux) or GDI (Windows): the Song face for "宋体", SimSun's cells and baselines, the system
// font of a device context, extents that match what is drawn.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/gui/dc.h"
#include "platform/gui/text_render.h"

namespace halvex {
namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kYellow = RGB(255, 255, 0);

LOGFONTW Font(const char16_t* face, LONG weight = FW_NORMAL, int points = 9) {
    LOGFONTW lf;
    lf.lfHeight = PointsToHeight(points);
    lf.lfWeight = weight;
    std::copy(face, face + std::char_traits<char16_t>::length(face), lf.lfFaceName);
    return lf;
}

// The bounding box of the pixels that are not `background`.
CRect Ink(const Surface& s, COLORREF background) {
    CRect box(s.Width(), s.Height(), 0, 0);
    for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width(); ++x)
            if (s.GetPixel(x, y) != background) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x + 1);
                box.bottom = std::max(box.bottom, y + 1);
            }
    return box;
}

int InkPixels(const Surface& s, COLORREF background) {
    int n = 0;
    for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width(); ++x) n += s.GetPixel(x, y) != background;
    return n;
}

TEST(Text, SongAndSystemFaceNamesResolveToUMing) {
    for (const char16_t* face : {u"\u5B8B\u4F53", u"SimSun", kSystemFaceName}) {
        const LOGFONTW lf = Font(face);
        EXPECT_EQ(ResolvedFamily(&lf).rfind("AR PL UMing", 0), 0u) << ResolvedFamily(&lf);
    }
    EXPECT_EQ(ResolvedFamily(nullptr).rfind("AR PL UMing", 0), 0u);
}

// Where a font puts its lines, read from the drawn pixels: "H" ends on the baseline,
// the second line of a wrapped text starts one cell further down.
TEST(Text, CellsAndBaselinesAreSimSuns) {
    struct Case {
        const char* what;
        HFONT font;  // nullptr: the device context's own font
        int cell, baseline, ideograph, letter;
    } cases[] = {
        {"9 points", CreatePointFont(9, kDefaultFaceName), 12, 10, 12, 6},
#ifdef _WIN32
        // The advances are GDI's: the letters of bold as GDI makes it are a pixel wider,
        // and at 8 points a Latin letter is 5 pixels and an ideograph 12.
        {"9 points bold", CreatePointFont(9, kDefaultFaceName, FW_BOLD), 12, 10, 13, 7},
        {"8 points", CreatePointFont(8, kDefaultFaceName), 11, 9, 12, 5},
        {"SYSTEM_FONT", nullptr, 16, 14, 16, 9},
#else
        {"9 points bold", CreatePointFont(9, kDefaultFaceName, FW_BOLD), 12, 10, 12, 6},
        {"8 points", CreatePointFont(8, kDefaultFaceName), 11, 9, 11, 6},
        {"SYSTEM_FONT", nullptr, 16, 14, 16, 8},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Surface s(100, 60);
        s.Fill(kWhite);
        CDC dc(&s);
        if (c.font) dc.SelectObject(c.font);
        TEXTMETRICW tm;
        ASSERT_TRUE(dc.GetTextMetrics(&tm));
        EXPECT_EQ(c.cell, tm.tmHeight);
        EXPECT_EQ(c.baseline, tm.tmAscent);
        EXPECT_EQ(c.cell - c.baseline, tm.tmDescent);
        EXPECT_EQ(CSize(c.ideograph + 4 * c.letter, c.cell), dc.GetTextExtent(u"\u5B89abcd"));

        dc.SetBkMode(TRANSPARENT);
        dc.TextOut(0, 0, u"H");
        EXPECT_EQ(c.baseline, Ink(s, kWhite).bottom);
        s.Fill(kWhite);
        CRect box(0, 0, 3 * c.letter, 60);  // room for "HH" only: "HH HH" takes two lines
        EXPECT_EQ(2 * c.cell, dc.DrawText(u"HH HH", &box, DT_LEFT | DT_WORDBREAK));
        EXPECT_EQ(c.cell + c.baseline, Ink(s, kWhite).bottom);
        dc.SelectStockObject(SYSTEM_FONT);
        DeleteObject(c.font);
    }
    // The system font is bold.
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    TEXTMETRICW tm;
    dc.GetTextMetrics(&tm);
    EXPECT_EQ(FW_BOLD, tm.tmWeight);
}

TEST(Text, OpaqueTextFillsExactlyItsMeasuredExtent) {
    Surface s(120, 40);
    s.Fill(kWhite);
    CDC dc(&s);
    CFont font;
    const LOGFONTW lf = Font(u"\u5B8B\u4F53");
    font.CreateFontIndirect(&lf);
    dc.SelectObject(&font);
    const WString text = u"\u5B89\u88C5 Setup";  // "安装 Setup"
    const CSize extent = dc.GetTextExtent(text);
    SIZE same;
    ASSERT_TRUE(dc.GetTextExtentPoint32(text.data(), static_cast<int>(text.size()), &same));
    EXPECT_EQ(CSize(same), extent);
    EXPECT_GE(extent.cy, 12);   // 9 points at 96 dpi
    EXPECT_LE(extent.cy, 16);
    EXPECT_GT(extent.cx, 4 * 12);  // two Chinese characters, a space and five letters
    dc.SetBkMode(OPAQUE);
    dc.SetBkColor(kYellow);
    dc.SetTextColor(kBlack);
    dc.TextOut(10, 5, text);
    EXPECT_EQ(Ink(s, kWhite), CRect(CPoint(10, 5), extent));
    EXPECT_EQ(s.GetPixel(10, 5), kYellow);
    EXPECT_EQ(s.GetPixel(10 + extent.cx - 1, 5 + extent.cy - 1), kYellow);
}

TEST(Text, TransparentTextInksInsideItsExtentOnly) {
    Surface s(120, 40);
    s.Fill(kWhite);
    CDC dc(&s);
    HFONT font = CreatePointFont(9, u"\u5B8B\u4F53", FW_NORMAL);
    dc.SelectObject(font);
    dc.SetBkMode(TRANSPARENT);
    const WString text = u"\u66F4\u65B0Wg";
    const CSize extent = dc.GetTextExtent(text);
    dc.TextOut(7, 9, text);
    const CRect ink = Ink(s, kWhite);
    EXPECT_FALSE(ink.IsRectEmpty());
    CRect inside;
    inside.IntersectRect(ink, CRect(CPoint(7, 9), extent));
    EXPECT_EQ(inside, ink);  // nothing outside the extent
    EXPECT_GE(ink.Width(), extent.cx * 3 / 4);
    dc.SelectStockObject(SYSTEM_FONT);
    DeleteObject(font);
}

TEST(Text, BoldIsHeavierAndEmptyTextHasLineHeight) {
    const WString text = u"\u5168\u9009 select";
    int ink[2] = {};
    const LONG weights[2] = {FW_NORMAL, FW_BOLD};
    for (int i = 0; i < 2; ++i) {
        Surface s(120, 30);
        s.Fill(kWhite);
        CDC dc(&s);
        CFont font;
        const LOGFONTW lf = Font(u"\u5B8B\u4F53", weights[i]);
        font.CreateFontIndirect(&lf);
        dc.SelectObject(&font);
        dc.SetBkMode(TRANSPARENT);
        dc.TextOut(2, 2, text);
        ink[i] = InkPixels(s, kWhite);
        TEXTMETRICW tm;
        ASSERT_TRUE(dc.GetTextMetrics(&tm));
        EXPECT_EQ(dc.GetTextExtent(u"").cy, tm.tmHeight);
        EXPECT_EQ(dc.GetTextExtent(u"").cx, 0);
        EXPECT_GT(tm.tmAveCharWidth, 0);
    }
    EXPECT_GT(ink[1], ink[0]);
}

TEST(Text, ClippedTextStaysInsideTheClip) {
    Surface s(80, 30);
    s.Fill(kWhite);
    CDC dc(&s);
    dc.SetBkMode(TRANSPARENT);
    dc.IntersectClipRect(0, 0, 12, 30);
    dc.TextOut(2, 2, u"\u5B89\u88C5\u5B89\u88C5");
    const CRect ink = Ink(s, kWhite);
    EXPECT_FALSE(ink.IsRectEmpty());
    EXPECT_LE(ink.right, 12);
}

TEST(Text, DrawTextWrapsAtWordsAndAligns) {
    Surface s(200, 100);
    s.Fill(kWhite);
    CDC dc(&s);
    dc.SelectStockObject(DEFAULT_GUI_FONT);
    const WString text = u"one two three four five six seven";
    const int line = dc.GetTextExtent(u"one").cy;
    CRect calc(0, 0, 60, 0);
    const int height = dc.DrawText(text, &calc, DT_LEFT | DT_WORDBREAK | DT_CALCRECT);
    EXPECT_GE(height, 3 * line);
    EXPECT_EQ(calc.Height(), height);
    EXPECT_LE(calc.Width(), 60);
    EXPECT_EQ(InkPixels(s, kWhite), 0);  // DT_CALCRECT draws nothing

    dc.SetBkMode(TRANSPARENT);
    CRect box(10, 10, 70, 10 + line);  // room for one line only: the rest is clipped
    dc.DrawText(text, &box, DT_LEFT | DT_WORDBREAK);
    const CRect ink = Ink(s, kWhite);
    EXPECT_GE(ink.left, 10);
    EXPECT_LE(ink.right, 70);
    EXPECT_LE(ink.bottom, 10 + line);

    // "&&" shows one ampersand, a single "&" none.
    EXPECT_EQ(dc.GetTextExtent(u"a&b").cx, [&] {
        CRect r(0, 0, 0, 0);
        dc.DrawText(u"a&&b", &r, DT_SINGLELINE | DT_CALCRECT);
        return r.Width();
    }());
    CRect centred(0, 50, 200, 70);
    Surface t(200, 100);
    t.Fill(kWhite);
    CDC tdc(&t);
    tdc.SetBkMode(TRANSPARENT);
    tdc.DrawText(u"OK", &centred, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    const CRect okInk = Ink(t, kWhite);
    EXPECT_NEAR((okInk.left + okInk.right) / 2, 100, 3);
    EXPECT_NEAR((okInk.top + okInk.bottom) / 2, 60, 4);
}

}  // namespace
}  // namespace halvex
