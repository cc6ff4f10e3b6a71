// The win32 backend: each top-level window of the layer is a system window found by its
// title, and what the system posts to it (a click, keys, a close request) reaches the
// layer's windows.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

#include "platform/gui/backend.h"
#include "platform/gui/dc.h"
#include "platform/gui/folder_chooser.h"
#include "platform/gui/message_loop.h"
#include "platform/gui/window.h"
#include "platform/win_text.h"
#include "tests/gui/test_dialog.h"
#include "tests/support/test_support.h"

#include <windows.h>
// The layer's own SetWindowText and PostMessage, not the system's macros.
#undef SetWindowText
#undef PostMessage

namespace halvex {
namespace {

using test::ControlCentre;
using test::TestDialog;

class Win32Test : public ::testing::Test {
protected:
    void SetUp() override {
        // Wine shows windows on an X server (scripts/test-win32.sh starts one and runs
        // these cases there through scripts/wine-on-display.sh).
        const char* display = std::getenv("DISPLAY");
        if (test::RunningUnderWine() && (!display || !*display)) GTEST_SKIP() << "Wine has no display (DISPLAY is not set)";
    }

    test::ScopedEnv gui_{"HALVEX_GUI", "win32"};
};

// The system window with this title (the layer makes it at once).
::HWND FindByTitle(const wchar_t* title) { return ::FindWindowW(nullptr, title); }

// Makes `window` a shown 60 x 40 top-level window titled `title`; its system window,
// found by that title.
::HWND ShowTopLevel(CWnd& window, const char16_t* title) {
    if (!window.CreateEx(0, u"HalvexTestWindow", title, WS_POPUP | WS_VISIBLE, CRect(20, 20, 80, 60), nullptr, 0))
        return nullptr;
    return FindByTitle(ToWide(title).c_str());
}

::LPARAM ClientPoint(CPoint p) { return static_cast<::LPARAM>((p.y << 16) | (p.x & 0xFFFF)); }

TEST_F(Win32Test, PostedClickAndKeyReachTheDialog) {
    TestDialog dlg;
    std::atomic<::HWND> window{nullptr};
    std::atomic<bool> clicked{false};
    CPoint tick;
    dlg.onInit = [&] {
        tick = ControlCentre(dlg, test::kTickBox);
        window = ::FindWindowW(nullptr, L"Halvex Test");
        EXPECT_EQ(window.load(), NativeWindowOf(dlg.m_hWnd));
    };
    dlg.onCommand = [&](int id) {
        if (id == test::kTickBox) clicked = true;
    };
    // The system's input from another thread, as another program would post it.
    std::thread driver([&] {
        // Wine's first window of a process may take seconds (its desktop starts).
        ASSERT_TRUE(test::WaitUntil([&] { return window.load() != nullptr; }, std::chrono::seconds(90)));
        ::PostMessageW(window, WM_MOUSEMOVE, 0, ClientPoint(tick));
        ::PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, ClientPoint(tick));
        ::PostMessageW(window, WM_LBUTTONUP, 0, ClientPoint(tick));
        EXPECT_TRUE(test::WaitUntil([&] { return clicked.load(); }));
        ::PostMessageW(window, WM_KEYDOWN, VK_ESCAPE, 0);
        ::PostMessageW(window, WM_KEYUP, VK_ESCAPE, 0);
        // An Escape that never arrives must not hang the test: OK ends it then.
        if (!test::WaitUntil([&] { return !::IsWindow(window); })) PostMessage(dlg.m_hWnd, WM_COMMAND, IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    driver.join();
    EXPECT_TRUE(dlg.tick.ticked);
    EXPECT_EQ(::FindWindowW(nullptr, L"Halvex Test"), nullptr);  // gone with the dialog
}

// WM_CLOSE from the system is the layer's WM_CLOSE; the window stays until the layer
// destroys it. A new title is the system window's title.
class ClosingWindow : public CWnd {
public:
    int closes = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_CLOSE) {
            ++closes;
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

TEST_F(Win32Test, CloseRequestAndTitleReachTheLayer) {
    ClosingWindow window;
    ::HWND native = ShowTopLevel(window, u"Halvex Close Test");
    ASSERT_NE(native, nullptr);
    ::PostMessageW(native, WM_CLOSE, 0, 0);
    // A timer keeps the loop going, so a close request that never arrives ends the wait.
    window.SetTimer(1, 50, nullptr);
    const ULONGLONG deadline = ::GetTickCount64() + 10000;
    RunMessageLoop([&] { return window.closes > 0 || ::GetTickCount64() > deadline; });
    EXPECT_EQ(window.closes, 1);
    EXPECT_TRUE(::IsWindow(native));

    window.SetWindowText(u"HalvexActivexInstall");
    EXPECT_EQ(FindByTitle(L"HalvexActivexInstall"), native);
    window.DestroyWindow();
    EXPECT_FALSE(::IsWindow(native));
}

// What the layer paints is what the system window shows (read back through its DC).
class PaintedWindow : public CWnd {
protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message != WM_PAINT) return CWnd::WindowProc(message, wParam, lParam);
        CPaintDC dc(this);
        dc.FillSolidRect(CRect(0, 0, 60, 40), RGB(10, 200, 30));
        dc.FillSolidRect(CRect(5, 5, 6, 6), RGB(250, 0, 0));
        return 0;
    }
};

TEST_F(Win32Test, WindowShowsTheLayersPixels) {
    PaintedWindow window;
    ::HWND native = ShowTopLevel(window, u"Halvex Pixel Test");
    ASSERT_NE(native, nullptr);
    RunUntilIdle();
    ::HDC screen = ::GetDC(native);
    const ::COLORREF ground = ::GetPixel(screen, 20, 20);
    const ::COLORREF dot = ::GetPixel(screen, 5, 5);
    ::ReleaseDC(native, screen);
    EXPECT_EQ(ground, static_cast<::COLORREF>(RGB(10, 200, 30)));
    EXPECT_EQ(dot, static_cast<::COLORREF>(RGB(250, 0, 0)));
    window.DestroyWindow();
}

// The shell's folder browser is modal over the owner's window, the layer's loop runs
// meanwhile (the owner's timer fires), and OK gives the folder chosen.
class TimerWindow : public CWnd {
public:
    std::atomic<int> ticks{0};

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_TIMER) ++ticks;
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

TEST_F(Win32Test, FolderBrowserRunsBesideTheLayersLoop) {
    test::TempDir temp;
    const std::filesystem::path start = temp.path() / "start";
    std::filesystem::create_directories(start);
    TimerWindow owner;
    ASSERT_NE(ShowTopLevel(owner, u"Halvex Browse Owner"), nullptr);
    const auto ownerWindow = static_cast<::HWND>(NativeWindowOf(owner.m_hWnd));
    std::thread driver([&] {
        // The browser is the dialog owned by the owner's window (other test programs on
        // the same desktop may show dialogs of their own).
        ::HWND browser = nullptr;
        EXPECT_TRUE(test::WaitUntil([&] {
            for (::HWND w = nullptr; (w = ::FindWindowExW(nullptr, w, L"#32770", nullptr)) != nullptr;)
                if (::GetWindow(w, GW_OWNER) == ownerWindow) browser = w;
            return browser != nullptr;
        }));
        if (!browser) return;
        const int before = owner.ticks;
        EXPECT_TRUE(test::WaitUntil([&] { return owner.ticks > before + 2; }));
        ::PostMessageW(browser, WM_COMMAND, IDOK, 0);
    });
    owner.SetTimer(1, 20, nullptr);
    const std::optional<WString> chosen = BrowseForFolder(owner.m_hWnd, u"Choose", start.string());
    driver.join();
    ASSERT_TRUE(chosen.has_value());
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(ToWide(*chosen))));
    owner.DestroyWindow();
}

}  // namespace
}  // namespace halvex
