// CMyButton, CMyCheck and CMemDC on the headless backend.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "platform/gui/message_box.h"
#include "tests/ui/ui_test_support.h"
#include "ui/mem_dc.h"
#include "ui/my_button.h"
#include "ui/my_check.h"

namespace halvex {
namespace {

using test::PixelAt;

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlue = RGB(51, 153, 255);
constexpr int kButtonId = 1001;
constexpr int kCheckId = 1002;

// Records the click commands the host dialog receives.
class CommandHost : public test::HostDialog {
public:
    std::vector<int> clicks;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        if (HIWORD(wParam) == BN_CLICKED) clicks.push_back(static_cast<int>(LOWORD(wParam)));
        return test::HostDialog::OnCommand(wParam, lParam);
    }
};

class SkinnedControls : public test::UiTest {
protected:
    // A host with one push button bound to `button`, sized width x height pixels.
    void OpenButton(CMyButton& button, const char16_t* caption, int width, int height) {
        host_.Add(ControlKind::PushButton, u"Button", kButtonId, caption, WS_TABSTOP, &button,
                  CSize(width, height));
        ASSERT_TRUE(host_.Open());
    }
    void OpenCheck(CMyCheck& check, const char16_t* caption) {
        host_.Add(ControlKind::Control, u"Button", kCheckId, caption, BS_AUTOCHECKBOX | WS_TABSTOP, &check);
        ASSERT_TRUE(host_.Open());
        check.MoveWindow(20, 20, 100, 12);
        headless::RunUntilIdle();
    }

    // The darkest grey level among the pixels of a rectangle.
    static int Darkest(const Surface& pixels, const CRect& r) {
        int darkest = 255;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                const COLORREF c = pixels.GetPixel(x, y);
                darkest = std::min({darkest, int(GetRValue(c)), int(GetGValue(c)), int(GetBValue(c))});
            }
        return darkest;
    }

    CommandHost host_;
};

TEST_F(SkinnedControls, BindingMakesTheButtonOwnerDrawnWithARectangularRegion) {
    CMyButton button;
    OpenButton(button, u"OK", 80, 26);
    EXPECT_EQ(BS_OWNERDRAW, button.GetStyle() & BS_TYPEMASK);
    CRect box;
    ASSERT_EQ(SIMPLEREGION, button.m_rgn.GetRgnBox(&box));
    EXPECT_EQ(CRect(0, 0, 80, 26), box);
    CRect rect;
    button.GetWindowRect(&rect);
    host_.ScreenToClient(&rect);
    EXPECT_EQ(CRect(20, 20, 100, 46), rect);  // a plain button stays where it is
    EXPECT_EQ(-1, button.m_nBitmapId);
    EXPECT_TRUE(button.m_bBorder);
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), button.m_clrBk);
}

TEST_F(SkinnedControls, DefaultSkinNormalAndPressed) {
    CMyButton button;
    OpenButton(button, u"", 80, 26);
    // Left cap, middle and right cap as the skin bitmaps give them.
    EXPECT_EQ(RGB(205, 205, 205), PixelAt(button, 0, 0));
    EXPECT_EQ(RGB(186, 186, 186), PixelAt(button, 0, 5));
    EXPECT_EQ(RGB(182, 182, 182), PixelAt(button, 0, 20));
    EXPECT_EQ(RGB(182, 182, 182), PixelAt(button, 1, 0));
    EXPECT_EQ(kWhite, PixelAt(button, 1, 5));
    EXPECT_EQ(RGB(182, 182, 182), PixelAt(button, 40, 0));
    EXPECT_EQ(kWhite, PixelAt(button, 40, 1));
    EXPECT_EQ(RGB(182, 182, 182), PixelAt(button, 40, 25));
    EXPECT_EQ(RGB(251, 251, 251), PixelAt(button, 78, 5));
    EXPECT_EQ(RGB(186, 186, 186), PixelAt(button, 79, 5));
    // An empty caption draws the skin only: every middle column is the same.
    const Surface normal = headless::WindowPixels(button);
    for (int y = 0; y < 26; ++y)
        for (int x = 3; x < 77; ++x) ASSERT_EQ(normal.GetPixel(2, y), normal.GetPixel(x, y)) << x << "," << y;

    // Pressed: everything one pixel right and down, a white top row and left column.
    headless::MousePress(button, 40, 13);
    headless::RunUntilIdle();
    const Surface pressed = headless::WindowPixels(button);
    for (int x = 0; x < 80; ++x) EXPECT_EQ(kWhite, pressed.GetPixel(x, 0)) << x;
    for (int y = 0; y < 26; ++y) EXPECT_EQ(kWhite, pressed.GetPixel(0, y)) << y;
    for (int y = 1; y < 26; ++y)
        for (int x = 1; x < 80; ++x) ASSERT_EQ(normal.GetPixel(x - 1, y - 1), pressed.GetPixel(x, y)) << x << "," << y;
    headless::MouseRelease(button, 40, 13);
    headless::RunUntilIdle();
    EXPECT_EQ(std::vector<int>{kButtonId}, host_.clicks);
}

TEST_F(SkinnedControls, CaptionCentredShiftedWhenPressedGreyWhenDisabled) {
    CMyButton button;
    OpenButton(button, u"\u786E\u5B9A", 80, 26);
    const CRect caption(20, 4, 60, 22);
    const Surface normal = headless::WindowPixels(button);
    EXPECT_LT(Darkest(normal, caption), 100);  // dark text on the skin

    headless::MousePress(button, 40, 13);
    headless::RunUntilIdle();
    const Surface pressed = headless::WindowPixels(button);
    for (int y = caption.top; y < caption.bottom; ++y)
        for (int x = caption.left; x < caption.right; ++x)
            ASSERT_EQ(normal.GetPixel(x, y), pressed.GetPixel(x + 1, y + 1)) << x << "," << y;
    headless::MouseRelease(button, 40, 13);

    button.EnableWindow(FALSE);
    headless::RunUntilIdle();
    const Surface disabled = headless::WindowPixels(button);
    EXPECT_EQ(210, Darkest(disabled, caption));  // the caption in (210,210,210), nothing darker
    EXPECT_EQ(RGB(205, 205, 205), disabled.GetPixel(0, 0));  // the skin is unchanged
}

TEST_F(SkinnedControls, GlyphSkinWithAndWithoutFrameAndHover) {
    CMyButton button;
    OpenButton(button, u"", 16, 16);
    button.SetBitmapId(139);
    // Framed: a (182) frame, the glyph stretched inside it.
    EXPECT_EQ(RGB(182, 182, 182), PixelAt(button, 0, 0));
    EXPECT_EQ(RGB(182, 182, 182), PixelAt(button, 15, 15));
    EXPECT_EQ(RGB(234, 234, 234), PixelAt(button, 1, 1));

    // Hover: the entering move does not repaint; the next paint shows the (145) frame,
    // and leaving repaints with (182).
    headless::MouseMove(button, 8, 8);
    headless::RunUntilIdle();
    EXPECT_TRUE(button.m_bHover);
    EXPECT_EQ(RGB(182, 182, 182), PixelAt(button, 0, 0));
    button.Invalidate();
    headless::RunUntilIdle();
    EXPECT_EQ(RGB(145, 145, 145), PixelAt(button, 0, 0));
    headless::MouseMove(host_, 150, 150);
    headless::RunUntilIdle();
    EXPECT_FALSE(button.m_bHover);
    EXPECT_EQ(RGB(182, 182, 182), PixelAt(button, 0, 0));

    // Pressed: the frame moves one pixel right and down, the background shows at (0, 0).
    headless::MousePress(button, 8, 8);
    headless::RunUntilIdle();
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), PixelAt(button, 0, 0));
    EXPECT_EQ(RGB(145, 145, 145), PixelAt(button, 1, 1));
    headless::MouseRelease(button, 8, 8);
    headless::RunUntilIdle();

    // Without a frame the glyph fills the whole button: the 16 x 16 close glyph as it is.
    button.SetBorder(FALSE);
    EXPECT_EQ(RGB(234, 234, 234), PixelAt(button, 0, 0));
    EXPECT_EQ(kBlue, PixelAt(button, 4, 4));
    EXPECT_EQ(kBlue, PixelAt(button, 10, 4));
    EXPECT_EQ(kBlue, PixelAt(button, 7, 7));
    EXPECT_EQ(RGB(234, 234, 234), PixelAt(button, 7, 4));
}

// Closes each message box with Enter as it opens and keeps the texts it showed. The
// closer stays queued after the last box; once the test has stopped it, it does nothing.
struct BoxCloser {
    struct Seen {
        std::vector<std::vector<WString>> boxes;
        HWND host = nullptr;
        bool stopped = false;
    };
    std::shared_ptr<Seen> seen;

    void operator()() const {
        if (seen->stopped) return;
        const HWND active = test::ActiveWindow();
        if (active && active != seen->host) {
            seen->boxes.push_back(test::ChildTexts(active));
            headless::Key(VK_RETURN);
        }
        headless::WhenIdle(*this);
    }
};

// A bitmap that does not load: the message box appears during the paint, once per paint
// that fails, and the button is drawn without that piece.
TEST_F(SkinnedControls, BitmapsThatDoNotLoadAreReported) {
    auto seen = std::make_shared<BoxCloser::Seen>();
    headless::WhenIdle(BoxCloser{seen});
    auto boxes = [&] { return std::exchange(seen->boxes, {}); };

    // The default skin without its left cap: the first paint reports it once.
    MakeBitmapMissing(kButtonSkinLeft);
    CMyButton button;
    OpenButton(button, u"", 80, 26);
    seen->host = host_.m_hWnd;
    const std::vector<std::vector<WString>> atOpen = boxes();
    ASSERT_EQ(1u, atOpen.size());
    EXPECT_NE(atOpen[0].end(), std::find(atOpen[0].begin(), atOpen[0].end(),
                                         WString(u"Load Bitmap failed And errorID = 1814")));
    EXPECT_EQ(kWhite, PixelAt(button, 0, 5));                  // no left cap
    EXPECT_EQ(RGB(251, 251, 251), PixelAt(button, 78, 5));     // the rest is drawn

    // Another failing paint, another message.
    button.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_EQ(1u, boxes().size());

    // A glyph that does not exist: the number alone, then the frame and fill only.
    button.SetBitmapId(999);
    const std::vector<std::vector<WString>> glyph = boxes();
    ASSERT_EQ(1u, glyph.size());
    EXPECT_NE(glyph[0].end(), std::find(glyph[0].begin(), glyph[0].end(), WString(u"1814")));
    EXPECT_EQ(RGB(182, 182, 182), PixelAt(button, 0, 0));                 // frame ...
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), PixelAt(button, 40, 13));      // ... and fill only

    // Nothing paints on its own afterwards.
    headless::RunUntilIdle();
    EXPECT_TRUE(boxes().empty());
    seen->stopped = true;
    // Leave a button whose paints succeed, should the teardown paint it.
    missingBitmaps_.clear();
    button.m_nBitmapId = -1;
}

TEST_F(SkinnedControls, CheckBoxLooks) {
    CMyCheck check;
    OpenCheck(check, u"");
    EXPECT_EQ(BS_OWNERDRAW, check.GetStyle() & BS_TYPEMASK);
    // Enabled, unticked: a white box with a (95) outline on the background colour.
    EXPECT_EQ(RGB(95, 95, 95), PixelAt(check, 0, 0));
    EXPECT_EQ(RGB(95, 95, 95), PixelAt(check, 11, 11));
    EXPECT_EQ(kWhite, PixelAt(check, 5, 5));
    EXPECT_EQ(RGB(237, 237, 237), PixelAt(check, 12, 5));

    // Ticked: the blue tick, keyed on white.
    check.SetTicked(TRUE);
    headless::RunUntilIdle();
    EXPECT_EQ(RGB(0, 124, 210), PixelAt(check, 4, 7));
    EXPECT_EQ(kWhite, PixelAt(check, 1, 1));

    // Disabled and ticked: the grey tick on (226) inside the box with a (210) outline.
    check.SetEnable(FALSE, TRUE);
    headless::RunUntilIdle();
    EXPECT_EQ(RGB(210, 210, 210), PixelAt(check, 0, 0));
    EXPECT_EQ(RGB(226, 226, 226), PixelAt(check, 1, 1));
    EXPECT_EQ(RGB(210, 210, 210), PixelAt(check, 4, 7));
    const Surface disabled = headless::WindowPixels(check);
    EXPECT_TRUE(disabled.SavePng(Screenshot("check_disabled_ticked")));

    // Without a box: neither fill nor outline, the tick still drawn.
    check.SetEnable(TRUE, FALSE);
    check.SetBkColor(kWhite);
    headless::RunUntilIdle();
    EXPECT_EQ(kWhite, PixelAt(check, 0, 0));
    EXPECT_EQ(kWhite, PixelAt(check, 11, 11));
    EXPECT_EQ(RGB(0, 124, 210), PixelAt(check, 4, 7));
    check.SetEnable(FALSE, FALSE);
    check.SetBkColor(RGB(237, 237, 237));
    headless::RunUntilIdle();
    EXPECT_EQ(RGB(237, 237, 237), PixelAt(check, 0, 0));
    EXPECT_EQ(RGB(210, 210, 210), PixelAt(check, 4, 7));
}

TEST_F(SkinnedControls, CheckBoxPressKeyAndDisabledState) {
    CMyCheck check;
    OpenCheck(check, u"123");
    // A press on an enabled box toggles it; the owner gets the click after the release.
    headless::Click(check, 5, 5);
    headless::RunUntilIdle();
    EXPECT_TRUE(check.m_bTicked);
    EXPECT_EQ(std::vector<int>{kCheckId}, host_.clicks);

    // The space key clicks without toggling.
    check.SetFocus();
    headless::Key(VK_SPACE);
    headless::RunUntilIdle();
    EXPECT_TRUE(check.m_bTicked);
    EXPECT_EQ((std::vector<int>{kCheckId, kCheckId}), host_.clicks);

    // Disabled: a click changes nothing and sends nothing; SetTicked is ignored.
    check.SetEnable(FALSE, TRUE);
    headless::Click(check, 5, 5);
    headless::RunUntilIdle();
    EXPECT_TRUE(check.m_bTicked);
    EXPECT_EQ(2u, host_.clicks.size());
    check.SetTicked(FALSE);
    EXPECT_TRUE(check.m_bTicked);

    // Enabled again, SetTicked works.
    check.SetEnable(TRUE, TRUE);
    check.SetTicked(FALSE);
    EXPECT_FALSE(check.m_bTicked);
}

TEST(CMemDC, CopiesToTheTargetWhenDestroyed) {
    Surface surface(20, 10);
    CDC target(&surface);
    {
        CMemDC mem(&target, CRect(0, 0, 20, 10));
        mem.FillSolidRect(2, 2, 5, 5, RGB(200, 10, 10));
        EXPECT_EQ(RGB(200, 10, 10), mem.GetPixel(3, 3));
        EXPECT_EQ(RGB(0, 0, 0), surface.GetPixel(3, 3));  // nothing on the target yet
    }
    EXPECT_EQ(RGB(200, 10, 10), surface.GetPixel(3, 3));
    EXPECT_EQ(RGB(200, 10, 10), surface.GetPixel(6, 6));
    EXPECT_EQ(RGB(0, 0, 0), surface.GetPixel(7, 7));  // the memory bitmap starts black
}

}  // namespace
}  // namespace halvex
