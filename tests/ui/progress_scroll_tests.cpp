// CMyProgressCtrl and CMyScrollBar on the headless backend.
#include <gtest/gtest.h>

#include "tests/ui/ui_test_support.h"
#include "ui/my_progress_ctrl.h"
#include "ui/my_scroll_bar.h"

namespace halvex {
namespace {

using test::PixelAt;

constexpr COLORREF kTrack = RGB(244, 244, 244);
constexpr COLORREF kFill = RGB(0, 124, 210);
constexpr COLORREF kOutline = RGB(187, 170, 153);

// Records the scroll actions the host receives.
class ScrollHost : public test::HostDialog {
public:
    std::vector<UINT> actions;

protected:
    void OnVScroll(UINT code, UINT pos, CWnd* scrollBar) override {
        EXPECT_EQ(0u, pos);
        EXPECT_EQ(nullptr, scrollBar);
        actions.push_back(code);
    }
};

class ProgressBar : public test::UiTest {
protected:
    void Open() {
        host_.Add(ControlKind::PushButton, u"Button", 1024, u"", 0, &bar_);
        ASSERT_TRUE(host_.Open());
        bar_.MoveWindow(10, 10, 100, 20);
        bar_.m_nMax = 10;
        headless::RunUntilIdle();
    }
    void Show(int pos) {
        bar_.m_nPos = pos;
        bar_.Invalidate();
        headless::RunUntilIdle();
    }
    test::HostDialog host_;
    CMyProgressCtrl bar_;
};

TEST_F(ProgressBar, EmptyPartFullAndPastTheMaximum) {
    Open();
    EXPECT_EQ(BS_OWNERDRAW, bar_.GetStyle() & BS_TYPEMASK);

    Show(0);  // only the track inside its outline
    EXPECT_EQ(kOutline, PixelAt(bar_, 0, 6));
    EXPECT_EQ(kOutline, PixelAt(bar_, 50, 0));
    EXPECT_EQ(kOutline, PixelAt(bar_, 50, 11));
    for (int x = 1; x < 99; ++x) EXPECT_EQ(kTrack, PixelAt(bar_, x, 6)) << x;
    EXPECT_NE(kTrack, PixelAt(bar_, 50, 15));  // 12 pixels high whatever the control's height

    Show(5);  // right edge 5 x 100 / 10 = 50
    EXPECT_EQ(kTrack, PixelAt(bar_, 1, 6));
    EXPECT_EQ(kFill, PixelAt(bar_, 2, 6));
    EXPECT_EQ(kFill, PixelAt(bar_, 49, 2));
    EXPECT_EQ(kTrack, PixelAt(bar_, 49, 1));
    EXPECT_EQ(kTrack, PixelAt(bar_, 50, 6));

    Show(10);
    const Surface full = headless::WindowPixels(bar_);
    for (int x = 2; x < 98; ++x) EXPECT_EQ(kFill, full.GetPixel(x, 6)) << x;
    Show(25);  // past the maximum: full and no more
    const Surface past = headless::WindowPixels(bar_);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 100; ++x) ASSERT_EQ(full.GetPixel(x, y), past.GetPixel(x, y)) << x << "," << y;
}

class ScrollBar : public test::UiTest {
protected:
    static constexpr int kHeight = 200;

    void Open(int range, unsigned page, int pos) {
        host_.Add(ControlKind::LText, u"Static", 1009, u"sc", SS_NOTIFY, &bar_);
        ASSERT_TRUE(host_.Open());
        bar_.MoveWindow(10, 0, 15, kHeight);
        bar_.m_nRange = range;
        bar_.m_nPage = page;
        bar_.m_nPos = pos;
        bar_.RecalcThumb();
        headless::RunUntilIdle();
    }
    ScrollHost host_;
    CMyScrollBar bar_;
};

TEST_F(ScrollBar, ThumbGeometryAndDrawing) {
    Open(100, 10, 0);
    // (200 - 34) / 100 = 1.66 pixels a unit: 10 x 1.66 + 2 = 18 high, at 16.
    EXPECT_DOUBLE_EQ(1.66, bar_.m_dUnitPixels);
    EXPECT_EQ(18, bar_.m_nThumbHeight);
    EXPECT_EQ(16, bar_.m_nThumbTop);
    EXPECT_EQ(RGB(204, 204, 204), PixelAt(bar_, 0, 0));            // up arrow border
    EXPECT_EQ(RGB(204, 204, 204), PixelAt(bar_, 0, kHeight - 1));  // down arrow border
    EXPECT_EQ(RGB(255, 255, 255), PixelAt(bar_, 5, 15));           // track
    EXPECT_EQ(RGB(204, 204, 204), PixelAt(bar_, 5, 16));           // thumb top cap
    EXPECT_EQ(RGB(204, 204, 204), PixelAt(bar_, 5, 33));           // thumb bottom cap
    EXPECT_EQ(RGB(238, 238, 238), PixelAt(bar_, 5, 18));           // thumb body
    EXPECT_EQ(RGB(255, 255, 255), PixelAt(bar_, 5, 34));
    EXPECT_EQ(RGB(204, 204, 204), PixelAt(bar_, 1, 25));           // left column of the thumb
    EXPECT_EQ(RGB(255, 255, 255), PixelAt(bar_, 14, 25));          // 13 wide from x = 1

    // At the end of the range the thumb ends near H - 16.
    bar_.m_nPos = 90;
    bar_.RecalcThumb();
    EXPECT_EQ(165, bar_.m_nThumbTop);  // (int)(90 x 1.66) + 16
    EXPECT_EQ(RGB(204, 204, 204), PixelAt(bar_, 5, 165));
    EXPECT_EQ(RGB(255, 255, 255), PixelAt(bar_, 5, 20));
    bar_.m_nPos = 100;  // past it: pulled back inside
    bar_.RecalcThumb();
    EXPECT_EQ(kHeight - 18 - 16, bar_.m_nThumbTop);
}

TEST_F(ScrollBar, QuickArrowClicksPostOneLineMessageEach) {
    Open(100, 10, 20);
    headless::Click(bar_, 7, 7);
    headless::RunUntilIdle();
    EXPECT_EQ(std::vector<UINT>{SB_LINEUP}, host_.actions);
    headless::Click(bar_, 7, kHeight - 7);
    headless::RunUntilIdle();
    EXPECT_EQ((std::vector<UINT>{SB_LINEUP, SB_LINEDOWN}), host_.actions);
    EXPECT_EQ(20, bar_.m_nPos);  // line actions leave the position to the parent
    EXPECT_FALSE(bar_.m_bUpPressed || bar_.m_bDownPressed || bar_.m_bDragging);
}

TEST_F(ScrollBar, HeldArrowRepeatsEvery50msAfter250ms) {
    Open(100, 10, 20);
    headless::MousePress(bar_, 7, kHeight - 7);
    headless::RunUntilIdle();
    headless::AdvanceTime(299);
    EXPECT_TRUE(host_.actions.empty());
    headless::AdvanceTime(1);  // 250 ms delay, then the first 50 ms repeat
    EXPECT_EQ(std::vector<UINT>{SB_LINEDOWN}, host_.actions);
    headless::AdvanceTime(100);
    EXPECT_EQ(3u, host_.actions.size());
    headless::MouseRelease(bar_, 7, kHeight - 7);  // one more at the release on the arrow
    headless::RunUntilIdle();
    EXPECT_EQ(std::vector<UINT>(4, SB_LINEDOWN), host_.actions);
    headless::AdvanceTime(500);  // the timers are gone
    EXPECT_EQ(4u, host_.actions.size());
    EXPECT_EQ(20, bar_.m_nPos);
}

TEST_F(ScrollBar, PageClicksAndAReleaseThatLeftTheArrow) {
    Open(100, 10, 50);
    ASSERT_EQ(99, bar_.m_nThumbTop);  // (int)(50 x 1.66) + 16
    headless::Click(bar_, 7, 150);
    headless::Click(bar_, 7, 50);
    headless::Click(bar_, 7, 105);  // on the thumb: nothing
    headless::RunUntilIdle();
    EXPECT_EQ((std::vector<UINT>{SB_PAGEDOWN, SB_PAGEUP}), host_.actions);

    // The up arrow held, the pointer moved into the track below the thumb: a page down.
    host_.actions.clear();
    headless::MousePress(bar_, 7, 7);
    headless::RunUntilIdle();
    headless::MouseRelease(bar_, 7, 160);
    headless::RunUntilIdle();
    EXPECT_EQ(std::vector<UINT>{SB_PAGEDOWN}, host_.actions);
    EXPECT_EQ(50, bar_.m_nPos);
}

TEST_F(ScrollBar, DragPostsThumbTrackAndEndsOutsideTheControl) {
    Open(100, 10, 0);
    headless::MousePress(bar_, 7, 20);
    headless::RunUntilIdle();
    EXPECT_TRUE(bar_.m_bDragging);
    // (200 - 32) / 100 = 1.68 a unit: 10 pixels are 5 units, 8 pixels.
    headless::MouseMove(bar_, 7, 30);
    headless::RunUntilIdle();
    EXPECT_EQ(5, bar_.m_nPos);
    EXPECT_EQ(24, bar_.m_nThumbTop);
    EXPECT_EQ(std::vector<UINT>{SB_THUMBTRACK}, host_.actions);
    headless::MouseMove(bar_, 7, 29);  // less than a unit from the new anchor (28): nothing
    headless::RunUntilIdle();
    EXPECT_EQ(1u, host_.actions.size());

    // Far below the control: the position stops at range - page, the message still comes.
    headless::MouseMove(bar_, 7, 1000);
    headless::RunUntilIdle();
    EXPECT_EQ(90, bar_.m_nPos);
    headless::MouseMove(bar_, 7, 1100);
    headless::RunUntilIdle();
    EXPECT_EQ(90, bar_.m_nPos);
    EXPECT_EQ(std::vector<UINT>(3, SB_THUMBTRACK), host_.actions);

    // The release outside ends the drag without a page message and redraws the thumb.
    headless::MouseRelease(bar_, 7, 1100);
    headless::RunUntilIdle();
    EXPECT_FALSE(bar_.m_bDragging);
    EXPECT_EQ(3u, host_.actions.size());
    EXPECT_EQ(165, bar_.m_nThumbTop);
    EXPECT_EQ(RGB(204, 204, 204), PixelAt(bar_, 5, 165));
    EXPECT_EQ(RGB(255, 255, 255), PixelAt(bar_, 5, 20));
}

}  // namespace
}  // namespace halvex
