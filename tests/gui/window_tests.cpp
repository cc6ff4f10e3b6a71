// Windows, dialogs and controls on the headless backend: clicks, keys, disabled
// controls, timers, capture, mouse-leave, owners, tooltips, links, pictures and the
// message box.
#include <gtest/gtest.h>

#include "platform/gui/folder_chooser.h"
#include "platform/gui/message_box.h"
#include "platform/path.h"
#include "platform/gui/message_loop.h"
#include "platform/gui/window_tree.h"
#include "tests/gui/test_dialog.h"
#include "tests/support/test_support.h"

namespace halvex {
namespace {

using test::ControlCentre;
using test::TestDialog;

// Steps passed to headless::WhenIdle are queued before DoModal and run in order inside its loop.
// Input sent by one step is dispatched before the next step checks it, so acting and checking are
// mostly split over two steps. The steps capture locals by reference, so those locals must live
// until the loop has ended.
class WindowTest : public ::testing::Test {
protected:
    // A member rather than a line in each test, so the variable is set before a test body makes
    // its first window and stays set until the fixture goes.
    test::ScopedEnv gui_{"HALVEX_GUI", "headless"};
};

// The coordinates count from the top left of the given window, so for a control they are not
// dialog coordinates.
COLORREF PixelOf(HWND window, int x, int y) { return headless::WindowPixels(window).GetPixel(x, y); }

// Screen point of a client point of a window.
CPoint OnScreen(CWnd& window, CPoint client) {
    // ClientToScreen rewrites the point in place; client is a by-value copy, so the caller's point
    // stays as it was.
    window.ClientToScreen(&client);
    return client;
}

TEST_F(WindowTest, ClickIsPressAndReleaseInsideWithCapture) {
    TestDialog dlg;
    // Filled in by the first step, since the button has no position until DoModal has created it;
    // the later steps reuse it.
    CPoint go;
    headless::WhenIdle([&] {
        go = ControlCentre(dlg, test::kGoButton);
        EXPECT_EQ(PixelOf(dlg.go, 2, 2), test::kUp);
        headless::MousePress(dlg, go.x, go.y);
    });
    headless::WhenIdle([&] {
        // The capture is what lets the button see the move 200 pixels to its right in this step
        // and redraw itself as up.
        EXPECT_EQ(GetCapture(), dlg.go.m_hWnd);
        EXPECT_EQ(PixelOf(dlg.go, 2, 2), test::kDown);
        EXPECT_TRUE(dlg.go.drawnStates.back() & ODS_SELECTED);
        // Out of the button (still captured): drawn up; back in: pressed again.
        headless::MouseMove(dlg, go.x + 200, go.y);
    });
    headless::WhenIdle([&] {
        EXPECT_EQ(PixelOf(dlg.go, 2, 2), test::kUp);
        headless::MouseMove(dlg, go.x, go.y);
    });
    headless::WhenIdle([&] {
        EXPECT_EQ(PixelOf(dlg.go, 2, 2), test::kDown);
        // Pressed, left and entered again, and still no command: the command belongs to the
        // release.
        EXPECT_TRUE(dlg.commands.empty());
        headless::MouseRelease(dlg, go.x, go.y);
    });
    headless::WhenIdle([&] {
        EXPECT_EQ(dlg.commands, std::vector<int>{test::kGoButton});
        EXPECT_EQ(GetCapture(), nullptr);
        EXPECT_EQ(PixelOf(dlg.go, 2, 2), test::kUp);
        // A press inside and a release outside the window is no click.
        headless::MousePress(dlg, go.x, go.y);
        // Left of and above the dialog's client area, hence the conversion to screen coordinates
        // and the screen form of the release.
        CPoint outside = OnScreen(dlg, CPoint(-40, -40));
        headless::MouseReleaseScreen(outside.x, outside.y);
    });
    headless::WhenIdle([&] {
        // The list still holds the one entry of the first click, so the second press added
        // nothing, yet its release must still have given up the capture.
        EXPECT_EQ(dlg.commands, std::vector<int>{test::kGoButton});
        EXPECT_EQ(GetCapture(), nullptr);
        headless::Key(VK_ESCAPE);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST_F(WindowTest, EnterAndEscapeEndTheDialog) {
    // One row is one run of a fresh dialog: the keys go in one per idle step, and commands is the
    // full expected list, including the command that closes the dialog.
    struct Case {
        const char* name;
        int templateId;
        bool focusGo;               // click the owner-drawn button first
        std::vector<UINT> keys;
        int result;
        std::vector<int> commands;
    };
    // Each row must end in a key that closes its dialog, or DoModal would not return. In the last
    // row Enter does nothing, so Escape follows it, and the lone IDCANCEL in the list shows that
    // Enter sent no command.
    const Case cases[] = {
        {"enter gives the default button", test::kDialogId, false, {VK_RETURN}, IDOK, {IDOK}},
        {"escape gives IDCANCEL", test::kDialogId, false, {VK_ESCAPE}, IDCANCEL, {IDCANCEL}},
        {"an owner-drawn button with the focus is not the default", test::kDialogId, true, {VK_RETURN}, IDOK,
         {test::kGoButton, IDOK}},
        {"a disabled default button ignores enter", test::kNoDefaultId, false, {VK_RETURN, VK_ESCAPE}, IDCANCEL,
         {IDCANCEL}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDialog dlg(c.templateId);
        // Queued ahead of the keys so that the click has moved the focus before Enter arrives. The
        // click itself adds kGoButton to the expected commands.
        if (c.focusGo) {
            headless::WhenIdle([&] {
                CPoint go = ControlCentre(dlg, test::kGoButton);
                headless::Click(dlg, go.x, go.y);
            });
        }
        // The key is captured by value, because the loop variable is gone by the time the step
        // runs inside DoModal.
        for (UINT key : c.keys) headless::WhenIdle([key] { headless::Key(key); });
        EXPECT_EQ(dlg.DoModal(), c.result);
        EXPECT_EQ(dlg.commands, c.commands);
    }
}

TEST_F(WindowTest, SpaceClicksTheFocusedButtonWithoutTicking) {
    TestDialog dlg;
    headless::WhenIdle([&] {
        CPoint tick = ControlCentre(dlg, test::kTickBox);
        headless::Click(dlg, tick.x, tick.y);  // a mouse click ticks and takes the focus
    });
    headless::WhenIdle([&] {
        EXPECT_TRUE(dlg.tick.ticked);
        EXPECT_EQ(GetFocus(), dlg.tick.m_hWnd);
        EXPECT_EQ(PixelOf(dlg.tick, 5, 5), test::kTick);
        headless::Key(VK_SPACE);
    });
    headless::WhenIdle([&] {
        // Two commands but still ticked: Space sends the button's command without going through
        // the mouse path that flips the tick. Had it flipped, the box would be clear here.
        EXPECT_TRUE(dlg.tick.ticked);
        EXPECT_EQ(dlg.commands, (std::vector<int>{test::kTickBox, test::kTickBox}));
        // The focus is set directly and not by a click, so the kGoButton command checked next can
        // come from Space alone.
        dlg.go.SetFocus();
        headless::Key(VK_SPACE);
    });
    headless::WhenIdle([&] {
        EXPECT_EQ(dlg.commands.back(), test::kGoButton);
        dlg.EndDialog(IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
}

TEST_F(WindowTest, DisabledControlTakesNoClick) {
    TestDialog dlg;
    CPoint off;
    headless::WhenIdle([&] {
        off = ControlCentre(dlg, test::kOffButton);
        EXPECT_EQ(PixelOf(dlg.off, 3, 3), test::kGrey);
        EXPECT_TRUE(dlg.off.drawnStates.back() & ODS_DISABLED);
        headless::Click(dlg, off.x, off.y);
    });
    headless::WhenIdle([&] {
        // The disabled button passes the press on instead of swallowing it, so the dialog counts
        // one press and no command is sent.
        EXPECT_TRUE(dlg.commands.empty());
        EXPECT_EQ(dlg.downs, 1);  // the press went to the dialog under it
        dlg.off.EnableWindow(TRUE);
    });
    headless::WhenIdle([&] {
        // The same pixel was grey before; enabling the button is enough to have it redrawn, with
        // no repaint asked for here.
        EXPECT_EQ(PixelOf(dlg.off, 3, 3), test::kUp);
        headless::Click(dlg, off.x, off.y);
    });
    headless::WhenIdle([&] {
        EXPECT_EQ(dlg.commands, std::vector<int>{test::kOffButton});
        dlg.EndDialog(IDOK);
    });
    dlg.DoModal();
}

TEST_F(WindowTest, TimerFiresAtItsIntervalUntilKilled) {
    TestDialog dlg;
    // Set in onInit because a timer needs the dialog's window, which does not exist before
    // DoModal.
    dlg.onInit = [&] { dlg.SetTimer(7, 100); };
    headless::WhenIdle([&] {
        // The clock moves by these calls, and due ticks are handled before each returns. 99 is one
        // short of the interval and the next 1 reaches 100, giving the first tick. 250 more leads
        // to 350, passing 200 and 300, so the count is 3.
        headless::AdvanceTime(99);
        EXPECT_EQ(dlg.timerTicks, 0);
        headless::AdvanceTime(1);
        EXPECT_EQ(dlg.timerTicks, 1);
        headless::AdvanceTime(250);
        EXPECT_EQ(dlg.timerTicks, 3);
        // Killed at 350, before the tick due at 400. The 500 that follow would otherwise add five
        // ticks, at 400 to 800.
        dlg.KillTimer(7);
        headless::AdvanceTime(500);
        EXPECT_EQ(dlg.timerTicks, 3);
        dlg.EndDialog(IDOK);
    });
    dlg.DoModal();
}

TEST_F(WindowTest, CaptureHoldsTheMouseAcrossADragOutOfTheWindow) {
    TestDialog dlg;
    headless::WhenIdle([&] {
        CRect client;
        dlg.GetClientRect(&client);
        const CPoint start(client.right - 20, client.bottom / 2);  // no control there
        headless::MousePress(dlg, start.x, start.y);
        // A point left of the client area has a negative x, so the expected (-30, 5) also shows
        // that the sign survives the trip through screen coordinates and back.
        CPoint left = OnScreen(dlg, CPoint(-30, 5));
        CPoint below = OnScreen(dlg, CPoint(client.right + 50, client.bottom + 60));
        headless::MouseMoveScreen(left.x, left.y);
        headless::MouseMoveScreen(below.x, below.y);
        headless::MouseReleaseScreen(below.x, below.y);
    });
    headless::WhenIdle([&] {
        CRect client;
        dlg.GetClientRect(&client);
        EXPECT_EQ(dlg.downs, 1);
        ASSERT_GE(dlg.moves.size(), 2u);
        // Searched for rather than compared by index, so other recorded moves do not matter.
        EXPECT_TRUE(std::find(dlg.moves.begin(), dlg.moves.end(), CPoint(-30, 5)) != dlg.moves.end());
        // ASSERT leaves the step when the count is wrong, so ups[0] is not read from an empty
        // vector.
        ASSERT_EQ(dlg.ups.size(), 1u);
        EXPECT_EQ(dlg.ups[0], CPoint(client.right + 50, client.bottom + 60));
        EXPECT_EQ(GetCapture(), nullptr);
        dlg.EndDialog(IDOK);
    });
    dlg.DoModal();
}

TEST_F(WindowTest, MouseLeaveComesOnceAfterTracking) {
    TestDialog dlg;
    // Two moves over the button, then two outside it. The second of each pair is there to show
    // that neither a repeated move inside nor a further move outside brings another leave.
    headless::WhenIdle([&] {
        CPoint go = ControlCentre(dlg, test::kGoButton);
        headless::MouseMove(dlg, go.x, go.y);
        headless::MouseMove(dlg, go.x + 1, go.y);
        headless::MouseMove(dlg, go.x + 300, go.y + 80);
        headless::MouseMove(dlg, go.x + 301, go.y + 80);
    });
    headless::WhenIdle([&] {
        EXPECT_EQ(dlg.go.leaves, 1);
        EXPECT_FALSE(dlg.go.hover);
        dlg.EndDialog(IDOK);
    });
    dlg.DoModal();
}

// The mouse flags hold every button that is down, as Windows gives them; the wheel
// reaches the window under the pointer and, unhandled, its parent.
TEST_F(WindowTest, MouseFlagsHoldEveryButtonAndTheWheelGoesUp) {
    // Keeps the flags and wheel distances that reach the parent, so the order of arrival can be
    // compared in one go.
    struct Recorder : CWnd {
        std::vector<UINT> moveFlags;
        std::vector<short> wheel;
        void OnMouseMove(UINT flags, CPoint) override { moveFlags.push_back(flags); }
        // TRUE marks the wheel as handled. The plain child has no such handler, which is how its
        // wheel message comes up to here.
        BOOL OnMouseWheel(UINT, short delta, CPoint) override {
            wheel.push_back(delta);
            return TRUE;
        }
    } parent;
    ASSERT_TRUE(parent.CreateEx(0, u"Recorder", u"r", WS_POPUP | WS_VISIBLE, CRect(100, 100, 400, 300), nullptr, 0));
    CWnd child;
    ASSERT_TRUE(child.CreateEx(0, u"Plain", u"", WS_CHILD | WS_VISIBLE, CRect(10, 10, 110, 60), &parent, 5));
    // The default point is in screen coordinates. It lies inside the parent, which spans (100,
    // 100) to (400, 300), and clear of the child, which covers (110, 110) to (210, 160).
    auto mouse = [](InputEvent::Kind kind, int button, int x = 300, int y = 250) {
        wintree::QueueInput({.kind = kind, .x = x, .y = y, .button = button});
    };
    using K = InputEvent::Kind;
    // The moves sample the flags between button changes: right and left down, then left, then left
    // and middle, then none. The pointer stays put throughout, so a move to the same place must
    // still be delivered.
    mouse(K::ButtonDown, 3);
    mouse(K::ButtonDown, 1);
    mouse(K::MouseMove, 1);
    mouse(K::ButtonUp, 3);
    mouse(K::MouseMove, 1);
    mouse(K::ButtonDown, 2);
    mouse(K::MouseMove, 1);
    mouse(K::ButtonUp, 1);
    mouse(K::ButtonUp, 2);
    mouse(K::MouseMove, 1);
    wintree::QueueInput({.kind = K::Wheel, .x = 150, .y = 130, .wheel = 1});  // over the child
    wintree::QueueInput({.kind = K::Wheel, .x = 300, .y = 250, .wheel = -1});
    RunUntilIdle();
    EXPECT_EQ(parent.moveFlags,
              (std::vector<UINT>{MK_LBUTTON | MK_RBUTTON, MK_LBUTTON, MK_LBUTTON | MK_MBUTTON, 0}));
    // One wheel step becomes one WHEEL_DELTA with the sign kept. The first entry came by way of
    // the child, the second straight to the parent.
    EXPECT_EQ(parent.wheel, (std::vector<short>{WHEEL_DELTA, -WHEEL_DELTA}));
    parent.DestroyWindow();
}

// The pointer leaving the top-level window ends a hover, as leaving the control does.
TEST_F(WindowTest, PointerLeavingTheWindowEndsTheHover) {
    TestDialog dlg;
    headless::WhenIdle([&] {
        CPoint go = ControlCentre(dlg, test::kGoButton);
        headless::MouseMove(dlg, go.x, go.y);
        // Pumps the loop inside the step, so that the move is handled and the hover is on before
        // the leave is queued.
        headless::RunUntilIdle();
        EXPECT_TRUE(dlg.go.hover);
        // The event names the top-level window and gives no new pointer position, so the hover
        // must end without a move outside the button.
        wintree::QueueInput({.kind = InputEvent::Kind::Leave, .top = dlg.m_hWnd});
    });
    headless::WhenIdle([&] {
        EXPECT_EQ(dlg.go.leaves, 1);
        EXPECT_FALSE(dlg.go.hover);
        dlg.EndDialog(IDOK);
    });
    dlg.DoModal();
}

TEST_F(WindowTest, ModalDialogDisablesAndCentresOverItsOwner) {
    TestDialog owner;
    // A modeless dialog: it is created and shown without a loop of its own, so this test has to
    // pump messages and destroy it.
    ASSERT_TRUE(owner.CreateIndirect(test::TestTemplates().FindDialog(test::kDialogId)));
    // SWP_NOSIZE makes the two zeros count for nothing; the window just moves to (40, 30).
    owner.SetWindowPos(nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    owner.ShowWindow(SW_SHOW);
    RunUntilIdle();

    TestDialog modal(test::kNoDefaultId, &owner);
    headless::WhenIdle([&] {
        EXPECT_FALSE(owner.IsWindowEnabled());
        CRect o, m;
        owner.GetWindowRect(&o);
        modal.GetWindowRect(&m);
        // Both halves are rounded down separately, and the dialog's placing must round the same
        // way. An owner from 40 to 341 and a width of 101 give 190 - 50 = 140.
        EXPECT_EQ(m.left, (o.left + o.right) / 2 - m.Width() / 2);
        EXPECT_EQ(m.top, (o.top + o.bottom) / 2 - m.Height() / 2);
        EXPECT_EQ(modal.GetParent(), &owner);
        // A click on the disabled owner does nothing.
        CPoint go = ControlCentre(owner, test::kGoButton);
        headless::Click(owner, go.x, go.y);
    });
    headless::WhenIdle([&] {
        EXPECT_TRUE(owner.commands.empty());
        headless::Key(VK_ESCAPE);
    });
    EXPECT_EQ(modal.DoModal(), IDCANCEL);
    EXPECT_TRUE(owner.IsWindowEnabled());
    owner.DestroyWindow();
    // IsWindow is false for a null handle as well as for a dead one, so this holds whichever of
    // the two m_hWnd has now.
    EXPECT_FALSE(IsWindow(owner.m_hWnd));
}

TEST_F(WindowTest, MessageForADestroyedWindowIsDropped) {
    // Counts one private message and hands everything to the base class, so that creation and
    // destruction run as usual.
    struct Counter : CWnd {
        int seen = 0;
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
            if (message == WM_USER + 5) ++seen;
            return CWnd::WindowProc(message, wParam, lParam);
        }
    };
    Counter window;
    ASSERT_TRUE(window.CreateEx(0, u"Plain", u"w", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
    // Copied while the window lives, since the calls after DestroyWindow need the old handle
    // value.
    HWND handle = window.m_hWnd;
    // Posting succeeds because the window still exists. The message is in the queue when the
    // window goes, and the loop below must discard it instead of calling the object.
    EXPECT_TRUE(PostMessage(handle, WM_USER + 5));
    window.DestroyWindow();
    RunUntilIdle();
    EXPECT_EQ(window.seen, 0);
    EXPECT_EQ(SendMessage(handle, WM_USER + 5), 0);
    EXPECT_FALSE(PostMessage(handle, WM_USER + 5));
    EXPECT_EQ(window.seen, 0);
}

// The mouse goes to the topmost child under it, within the child's window region; the
// region also clips the child's painting.
TEST_F(WindowTest, ZOrderAndWindowRegionDecideWhereClicksGo) {
    // Each pane fills itself with its own colour, so a pixel of the top window tells which pane is
    // showing at that point.
    struct Pane : CWnd {
        int presses = 0;
        COLORREF color = 0;
        BOOL OnEraseBkgnd(CDC* dc) override {
            CRect r;
            GetClientRect(&r);
            dc->FillSolidRect(&r, color);
            return TRUE;
        }
        void OnLButtonDown(UINT flags, CPoint point) override {
            ++presses;
            CWnd::OnLButtonDown(flags, point);
        }
    };
    Pane top, lower, upper;
    ASSERT_TRUE(top.CreateEx(0, u"Plain", u"z", WS_POPUP | WS_VISIBLE, CRect(0, 0, 100, 100), nullptr, 0));
    top.color = RGB(255, 255, 255);
    lower.color = RGB(255, 0, 0);
    upper.color = RGB(0, 0, 255);
    // In the top window's coordinates this child covers 10 to 59 and the next one 30 to 79, so
    // (40, 40) lies in both. The names give the order after the SetWindowPos below, not the order
    // at creation.
    ASSERT_TRUE(lower.CreateEx(0, u"Plain", u"", WS_CHILD | WS_VISIBLE, CRect(10, 10, 60, 60), &top, 1));
    ASSERT_TRUE(upper.CreateEx(0, u"Plain", u"", WS_CHILD | WS_VISIBLE, CRect(30, 30, 80, 80), &top, 2));
    RunUntilIdle();
    // Children made later lie below: the overlap shows and takes the first child.
    EXPECT_EQ(PixelOf(top, 40, 40), RGB(255, 0, 0));
    headless::Click(top, 40, 40);
    RunUntilIdle();
    EXPECT_EQ(lower.presses, 1);
    // The zeros are ignored because of the flags; the call changes the stacking order and nothing
    // else.
    upper.SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    RunUntilIdle();
    EXPECT_EQ(PixelOf(top, 40, 40), RGB(0, 0, 255));
    headless::Click(top, 40, 40);
    RunUntilIdle();
    EXPECT_EQ(upper.presses, 1);
    // A region of the top-left quarter: the rest of the child is neither drawn nor hit.
    upper.SetWindowRgn(CreateRectRgn(0, 0, 25, 25), TRUE);
    RunUntilIdle();
    // The region is in the child's own coordinates, so 0 to 24 there is 30 to 54 in the top
    // window. (40, 40) is inside it, (57, 57) falls through to the other child, and (70, 70) falls
    // through to the top window.
    EXPECT_EQ(PixelOf(top, 40, 40), RGB(0, 0, 255));
    EXPECT_EQ(PixelOf(top, 70, 70), RGB(255, 255, 255));
    EXPECT_EQ(PixelOf(top, 57, 57), RGB(255, 0, 0));
    headless::Click(top, 70, 70);
    headless::Click(top, 57, 57);
    RunUntilIdle();
    EXPECT_EQ(upper.presses, 1);
    EXPECT_EQ(lower.presses, 2);
    // One press, from (70, 70): the three presses that children took were not passed on to the top
    // window.
    EXPECT_EQ(top.presses, 1);
    top.DestroyWindow();
}

// Static text is left-aligned, wrapped at words and cut at the control's bottom.
TEST_F(WindowTest, StaticTextWrapsAndIsClipped) {
    CWnd window;
    ASSERT_TRUE(window.CreateEx(0, u"Plain", u"statics", WS_POPUP | WS_VISIBLE, CRect(0, 0, 400, 200), nullptr, 0));
    // The test owns this font. The controls just refer to it, so it is deleted after their window
    // has been destroyed.
    HFONT font = CreatePointFont(9, kDefaultFaceName);
    CStatic tall, short_;
    const WString text = u"wrapping words over several lines of a narrow static control";
    tall.Create(text, WS_CHILD | WS_VISIBLE, CRect(10, 10, 110, 100), &window);
    // The same text and width as the first control but 14 pixels high, too low for the wrapped
    // lines.
    short_.Create(text, WS_CHILD | WS_VISIBLE, CRect(150, 10, 250, 24), &window);
    tall.SetFont(font);
    short_.SetFont(font);
    RunUntilIdle();
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    // Counts the rows of a band that hold at least one pixel unlike the face colour. The band is
    // cut at the surface's height, so one that reaches past the bottom counts fewer rows instead
    // of reading outside.
    auto inkRows = [&](const Surface& s, int fromY, int toY) {
        int rows = 0;
        for (int y = fromY; y < toY && y < s.Height(); ++y) {
            bool ink = false;
            for (int x = 0; x < s.Width(); ++x) ink |= s.GetPixel(x, y) != face;
            rows += ink;
        }
        return rows;
    };
    Surface t = headless::WindowPixels(tall);
    EXPECT_GT(inkRows(t, 0, 13), 0);
    EXPECT_GT(inkRows(t, 13, 26), 0);  // a second line
    bool leftInk = false;              // left-aligned: ink in the first columns
    for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 3; ++x) leftInk |= t.GetPixel(x, y) != face;
    EXPECT_TRUE(leftInk);
    Surface s = headless::WindowPixels(short_);
    EXPECT_GT(inkRows(s, 0, 14), 0);
    // Nothing of the short control's text below its bottom edge.
    Surface whole = headless::WindowPixels(window);
    // The short control ends at y 24, so this is the first row under it, where the parent's own
    // background must show. ASSERT stops at the first wrong pixel and prints its place, instead of
    // reporting up to 7600 of them.
    for (int y = 24; y < 100; ++y)
        for (int x = 150; x < 250; ++x) ASSERT_EQ(whole.GetPixel(x, y), GetSysColor(COLOR_WINDOW)) << x << "," << y;
    window.DestroyWindow();
    DeleteObject(font);
}

TEST_F(WindowTest, LinkClickNotifiesTheParent) {
    struct LinkDialog : TestDialog {
        std::vector<WString> clicked;
        BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override {
            // Each notification starts with an NMHDR, so this view is valid for all of them. The
            // wider PNMLINK view is used after the code and the control id have matched.
            auto* hdr = reinterpret_cast<NMHDR*>(lParam);
            if (hdr->code == NM_CLICK && wParam == 1030) {
                clicked.push_back(reinterpret_cast<PNMLINK>(lParam)->item.szUrl);
                *result = 0;
                return TRUE;
            }
            return TestDialog::OnNotify(wParam, lParam, result);
        }
    };
    LinkDialog dlg;
    CLinkCtrl link;
    // The link is made in onInit, when its parent window exists, and takes the dialog's font so
    // that the text measured below has the same width as the text drawn.
    dlg.onInit = [&] {
        link.Create(u"See <a href=\"https://maker.test/\">here</a>", WS_CHILD | WS_VISIBLE | WS_TABSTOP,
                    CRect(10, 110, 200, 130), &dlg, 1030);
        link.SetFont(dlg.GetFontHandle());
    };
    headless::WhenIdle([&] {
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        dc.SelectObject(static_cast<HGDIOBJ>(dlg.GetFontHandle()));
        // The width of the plain prefix, and so the x inside the control where the link text
        // starts.
        const int plain = dc.GetTextExtent(u"See ").cx;
        // The link is drawn in its colour; the plain text is not a link.
        Surface pixels = headless::WindowPixels(link);
        bool blue = false;
        for (int y = 0; y < pixels.Height(); ++y)
            for (int x = plain; x < pixels.Width(); ++x) blue |= pixels.GetPixel(x, y) == RGB(0, 102, 204);
        EXPECT_TRUE(blue);
        // The control starts at x 10 in the dialog. This click hits the middle of the plain prefix
        // and the next one lands 4 pixels into the link, so just one notification may come.
        headless::Click(dlg, 10 + plain / 2, 115);
        headless::Click(dlg, 10 + plain + 4, 115);
    });
    headless::WhenIdle([&] {
        EXPECT_EQ(dlg.clicked, std::vector<WString>{u"https://maker.test/"});
        dlg.EndDialog(IDOK);
    });
    dlg.DoModal();
}

TEST_F(WindowTest, TooltipAsksTheOwnerForItsText) {
    struct TipDialog : TestDialog {
        std::vector<HWND> asked;
        HWND tip = nullptr;
        BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override {
            auto* info = reinterpret_cast<LPNMTTDISPINFOW>(lParam);
            // The code is tested first, because uFlags exists in this kind of notification and not
            // in each one. TTF_IDISHWND then says that idFrom holds a window handle and not a
            // control id, which the cast below relies on.
            if (info->hdr.code == TTN_NEEDTEXTW && (info->uFlags & TTF_IDISHWND)) {
                asked.push_back(reinterpret_cast<HWND>(info->hdr.idFrom));
                tip = info->hdr.hwndFrom;
                // Just a pointer is handed over, so the text must outlive this call; a literal
                // does.
                info->lpszText = u"Start the install";
                return TRUE;
            }
            return TestDialog::OnNotify(wParam, lParam, result);
        }
    };
    TipDialog dlg;
    dlg.onInit = [&] { dlg.EnableToolTips(TRUE); };
    headless::WhenIdle([&] {
        CPoint go = ControlCentre(dlg, test::kGoButton);
        headless::MouseMove(dlg, go.x, go.y);
        headless::RunUntilIdle();
        headless::AdvanceTime(200);
        EXPECT_TRUE(dlg.asked.empty());  // not yet
        // 600 in total since the move, so the tip's delay must be more than 200 and at most 600.
        headless::AdvanceTime(400);
        ASSERT_EQ(dlg.asked, std::vector<HWND>{dlg.go.m_hWnd});
        EXPECT_TRUE(IsWindowVisible(dlg.tip));
        EXPECT_EQ(CWnd::FromHandle(dlg.tip)->GetWindowText(), u"Start the install");
        headless::MouseMove(dlg, 2, 2);  // off the control: the tip goes
        headless::RunUntilIdle();
        EXPECT_FALSE(IsWindowVisible(dlg.tip));
        dlg.EndDialog(IDOK);
    });
    dlg.DoModal();
}

// Near the bottom right corner of the screen the tip opens above the pointer, inside
// the screen; a message box with more text than the screen holds stays on it.
TEST_F(WindowTest, TooltipAndMessageBoxStayOnTheScreen) {
    struct TipDialog : TestDialog {
        HWND tip = nullptr;
        BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override {
            auto* info = reinterpret_cast<LPNMTTDISPINFOW>(lParam);
            if (info->hdr.code == TTN_NEEDTEXTW) {
                tip = info->hdr.hwndFrom;
                info->lpszText = u"A tip that is rather long for the corner of the screen";
                return TRUE;
            }
            return TestDialog::OnNotify(wParam, lParam, result);
        }
    };
    const CRect screen(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    TipDialog dlg;
    dlg.onInit = [&] { dlg.EnableToolTips(TRUE); };
    // One run of letters without a space, so the box cannot count on word breaks to keep its width
    // down.
    const WString longText(6000, u'W');
    headless::WhenIdle([&] {
        CRect box;
        dlg.GetWindowRect(&box);
        // Moved so that its Go button sits in the corner.
        const CPoint go = ControlCentre(dlg, test::kGoButton);
        // Puts the button's centre 2 pixels from the right and bottom edges of the screen, taking
        // the dialog's window and client origins as the same point.
        dlg.SetWindowPos(nullptr, screen.right - go.x - 2, screen.bottom - go.y - 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        headless::MouseMove(dlg, go.x, go.y);
        headless::RunUntilIdle();
        headless::AdvanceTime(600);
        ASSERT_NE(dlg.tip, nullptr);
        CRect tip;
        CWnd::FromHandle(dlg.tip)->GetWindowRect(&tip);
        // The intersection equals the tip's own rectangle when no part of it lies off the screen.
        EXPECT_EQ(tip & screen, tip);
        EXPECT_LT(tip.bottom, screen.bottom - 2);  // above the pointer
        // The box runs its own loop inside this step. The next step therefore runs while the box
        // is open, and this call returns after that step's Enter; the last step then runs in the
        // dialog's loop again.
        AfxMessageBox(longText, MB_OK | MB_ICONWARNING);
    });
    headless::WhenIdle([&] {
        // The focus is on the box's button, so the button's parent is the box itself.
        CWnd* box = CWnd::FromHandle(GetFocus())->GetParent();
        CRect r;
        box->GetWindowRect(&r);
        EXPECT_EQ(r & screen, r);
        CRect ok;
        CWnd::FromHandle(GetFocus())->GetWindowRect(&ok);
        EXPECT_EQ(ok & screen, ok);
        headless::Key(VK_RETURN);
    });
    headless::WhenIdle([&] { dlg.EndDialog(IDOK); });
    dlg.DoModal();
}

TEST_F(WindowTest, PictureShowsItsBitmapAtTheBitmapSize) {
    TestDialog dlg;
    CStatic picture;
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateBitmap(20, 10));
    bitmap.GetSurface()->Fill(RGB(0, 0, 255));
    dlg.onInit = [&] {
        // Made 5 by 5 on purpose of the check: SetBitmap must bring the control to the bitmap's 20
        // by 10.
        picture.Create(u"", WS_CHILD | WS_VISIBLE | SS_BITMAP, CRect(200, 120, 205, 125), &dlg);
        picture.SetBitmap(bitmap);
    };
    headless::WhenIdle([&] {
        CRect r;
        picture.GetClientRect(&r);
        EXPECT_EQ(r, CRect(0, 0, 20, 10));
        EXPECT_EQ(PixelOf(picture, 0, 0), RGB(0, 0, 255));
        EXPECT_EQ(PixelOf(picture, 19, 9), RGB(0, 0, 255));
        // The picture covers x 200 to 219 and y 120 to 129 in the dialog, so this is the first
        // column to its right and must still be the dialog's face.
        EXPECT_EQ(PixelOf(dlg, 220, 125), test::kFace);
        dlg.EndDialog(IDOK);
    });
    dlg.DoModal();
}

TEST_F(WindowTest, MessageBoxIsModalOverTheDialog) {
    TestDialog dlg;
    int boxResult = 0;
    dlg.onCommand = [&](int id) {
        // AfxMessageBox returns after the box has closed, so boxResult stays 0 while the box is
        // open and the command handler is still running.
        if (id == test::kGoButton) boxResult = AfxMessageBox(u"param error\uFF01", MB_OK | MB_ICONWARNING);
    };
    headless::WhenIdle([&] {
        CPoint go = ControlCentre(dlg, test::kGoButton);
        headless::Click(dlg, go.x, go.y);
    });
    headless::WhenIdle([&] {
        // Inside the box's loop: the dialog is disabled, and the box is the focus window's top.
        EXPECT_FALSE(dlg.IsWindowEnabled());
        CWnd* focus = CWnd::FromHandle(GetFocus());
        ASSERT_NE(focus, nullptr);
        CWnd* box = focus->GetParent();
        ASSERT_NE(box, nullptr);
        // The call gave no caption, so this is the title a box gets by default.
        EXPECT_EQ(box->GetWindowText(), u"halvexupdate");
        EXPECT_EQ(box->GetParent(), &dlg);
        headless::Key(VK_RETURN);
    });
    headless::WhenIdle([&] {
        EXPECT_EQ(boxResult, IDOK);
        EXPECT_TRUE(dlg.IsWindowEnabled());
        EXPECT_EQ(GetFocus(), dlg.go.m_hWnd);  // back where it was before the box
        headless::Key(VK_ESCAPE);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

// A headless loop that has nothing left to wait for (no input scripted, no timer) ends the
// process, and says which window was left open and what it said: the reason a test
// stopped early, such as a message box it did not expect.
TEST_F(WindowTest, ALoopLeftWithNothingToWaitForNamesTheOpenWindows) {
    // Set before the death test starts its child, which inherits the environment.
    test::ScopedEnv stall("HALVEX_HEADLESS_STALL_SECONDS", "1");
    // All of it in the child that dies: the windows and the scripted click stay there.
    auto leaveABoxOpen = [] {
        TestDialog dlg;
        dlg.onCommand = [&](int id) {
            if (id == test::kGoButton) AfxMessageBox(u"Close the word processor first", MB_OK);
        };
        // The one scripted step opens the box, and nothing is queued to close it, so the box's
        // loop runs out of things to wait for. The expected text lists the box first and then the
        // dialog beneath it.
        headless::WhenIdle([&] {
            CPoint go = ControlCentre(dlg, test::kGoButton);
            headless::Click(dlg, go.x, go.y);
        });
        dlg.DoModal();
    };
    // In GoogleTest's simple regular expressions too (the Windows form): no brackets.
    EXPECT_DEATH(leaveABoxOpen(),
                 "nothing left to wait for\n  open: \"halvexupdate\".*Close the word processor first\n"
                 "  open: \"Halvex Test\"");
}

// Without a desktop dialog (always so headless) the layer's own chooser walks the
// folders: a click on a folder opens it, OK takes it, Escape cancels.
TEST_F(WindowTest, FolderChooserOpensAFolderAndReturnsIt) {
    test::TempDir temp;
    std::filesystem::create_directories(temp.path() / "alpha");
    std::filesystem::create_directories(temp.path() / "beta" / "inner");
    // BrowseForFolder makes its dialog itself and hands out no pointer, so the steps find it as
    // the parent of the focused control. This works while the chooser's loop is running.
    auto chooser = [] { return CWnd::FromHandle(GetFocus())->GetParent(); };
    headless::WhenIdle([&] {
        CWnd* dlg = chooser();
        ASSERT_NE(dlg, nullptr);
        // Folder rows have ids from 100 up, in name order. Two folders fill 100 and 101, and the
        // unused row 102 is hidden.
        EXPECT_EQ(dlg->GetDlgItem(100)->GetWindowText(), u"alpha");
        EXPECT_EQ(dlg->GetDlgItem(101)->GetWindowText(), u"beta");
        EXPECT_FALSE(dlg->GetDlgItem(102)->IsWindowVisible());
        CPoint beta = ControlCentre(*dlg, 101);
        headless::Click(*dlg, beta.x, beta.y);
    });
    headless::WhenIdle([&] {
        CWnd* dlg = chooser();
        // The rows are refilled on opening a folder, so id 100 now stands for beta's one
        // subfolder.
        EXPECT_EQ(dlg->GetDlgItem(100)->GetWindowText(), u"inner");
        CPoint ok = ControlCentre(*dlg, IDOK);
        headless::Click(*dlg, ok.x, ok.y);
    });
    std::optional<WString> chosen = BrowseForFolder(nullptr, u"选择路径", temp.str());
    ASSERT_TRUE(chosen.has_value());
    // The result is the folder that was opened, not the subfolder listed in it, and it comes in
    // the layer's own path form, hence the conversion.
    EXPECT_EQ(*chosen, FromPosixPath((temp.path() / "beta").string()));

    // The first call used up its steps, so the second needs its own. Cancelling gives an empty
    // optional rather than an empty path.
    headless::WhenIdle([] { headless::Key(VK_ESCAPE); });
    EXPECT_FALSE(BrowseForFolder(nullptr, u"x", temp.str()).has_value());
}

}  // namespace
}  // namespace halvex
