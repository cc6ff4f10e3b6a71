// The x11 backend under Xvfb: a template dialog clicked with xdotool shows on screen
// exactly the pixels the headless backend renders for the same clicks, a window's icons
// are its _NET_WM_ICON property, the window manager's requests and moves reach the
// layer, and a lost display ends the process through its handler.
#include <cairo.h>
#include <fcntl.h>
#include <poll.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/gui/backend.h"
#include "platform/gui/icon_file.h"
#include "platform/gui/message_loop.h"
#include "platform/program_search.h"
#include "res/resources.h"
#include "tests/gui/x11_window_name.h"
#include "tests/gui/test_dialog.h"
#include "tests/support/test_support.h"

extern char** environ;

namespace halvex {
namespace {

using test::ControlCentre;
using test::TestDialog;

// Started with its output thrown away.
pid_t Spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int result = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return result == 0 ? pid : -1;
}

// Runs a program and gives what it wrote on standard output; nothing when it could not
// be started or did not exit with 0.
std::optional<std::string> ProgramOutput(const std::vector<std::string>& args) {
    int fds[2];
    if (pipe(fds) != 0) return std::nullopt;
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    pid_t pid = -1;
    const int result = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string out;
    char buffer[4096];
    ssize_t n = 0;
    while (result == 0 && (n = read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    if (result != 0) return std::nullopt;
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return out;
}

int RunProgram(const std::vector<std::string>& args) {
    pid_t pid = Spawn(args);
    if (pid < 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// An Xvfb server on a display number it picks itself (-displayfd: several test processes
// start servers at the same moment, so a number chosen here could be taken meanwhile),
// stopped by its process id.
class Xvfb {
public:
    bool Start() {
        int fds[2];
        if (pipe(fds) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        const std::string displayFd = std::to_string(fds[1]);
        // -noreset: by default the server resets when its last client goes, and refuses
        // connections while it does, so a test's short probe connection could make the
        // program it starts next fail to open the display.
        const char* argv[] = {"Xvfb", "-displayfd", displayFd.c_str(), "-screen", "0", "1024x768x24",
                              "-nolisten", "tcp", "-noreset", nullptr};
        const int result =
            posix_spawnp(&pid_, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (result != 0) {
            pid_ = -1;
            close(fds[0]);
            return false;
        }
        // The server writes its display number once it listens.
        std::string number;
        char c = 0;
        pollfd ready{fds[0], POLLIN, 0};
        while (poll(&ready, 1, 30000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (c != '\n' || number.empty()) {
            Stop();
            return false;
        }
        name_ = ":" + number;
        return true;
    }
    void Stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    ~Xvfb() { Stop(); }
    const std::string& Name() const { return name_; }

private:
    std::string name_;
    pid_t pid_ = -1;
};

// One Xvfb for the whole process (a process has one backend, which stays connected to
// it); stopped at exit, after the window layer has closed its connection to it.
// nullptr when it cannot be started.
Xvfb* SharedXvfb() {
    static Xvfb xvfb;
    static const bool started = xvfb.Start();
    return started ? &xvfb : nullptr;
}

struct Png {
    explicit Png(const std::string& file) : surface(cairo_image_surface_create_from_png(file.c_str())) {}
    ~Png() { cairo_surface_destroy(surface); }
    bool Ok() const { return cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS; }
    int Width() const { return cairo_image_surface_get_width(surface); }
    int Height() const { return cairo_image_surface_get_height(surface); }
    std::uint32_t At(int x, int y) const {
        auto* row = cairo_image_surface_get_data(surface) + static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(surface);
        return reinterpret_cast<const std::uint32_t*>(row)[x] & 0xFFFFFF;
    }
    cairo_surface_t* surface;
};

// The clicks both renderings get: the check box is ticked with the mouse.
void ClickTheTickBox(TestDialog& dlg) {
    CPoint tick = ControlCentre(dlg, test::kTickBox);
    headless::Click(dlg, tick.x, tick.y);
}

// The headless rendering of the dialog after the same click, made in a child process
// (a process has one backend); true when it was saved.
bool RenderHeadless(const std::string& file) {
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        setenv("HALVEX_GUI", "headless", 1);
        setenv("HALVEX_HEADLESS_SCREEN", "1024x768", 1);
        TestDialog dlg;
        bool saved = false;
        headless::WhenIdle([&] { ClickTheTickBox(dlg); });
        headless::WhenIdle([&] {
            saved = dlg.tick.ticked && headless::SaveWindowPng(dlg, file);
            dlg.EndDialog(IDOK);
        });
        const bool ended = dlg.DoModal() == IDOK;
        _exit(saved && ended ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(X11Dialog, ClickedWithXdotoolMatchesHeadless) {
    for (const char* program : {"Xvfb", "xdotool", "import"})
        if (!FindOnPath(program)) GTEST_SKIP() << program << " is not installed";
    test::TempDir temp;
    const std::string reference = (temp.path() / "headless.png").string();
    const std::string screen = (temp.path() / "screen.png").string();
    ASSERT_TRUE(RenderHeadless(reference));
    Xvfb* xvfb = SharedXvfb();
    ASSERT_NE(xvfb, nullptr);
    test::ScopedEnv display("DISPLAY", xvfb->Name());
    test::ScopedEnv gui("HALVEX_GUI", "x11");

    TestDialog dlg;
    std::mutex mutex;
    std::condition_variable cv;
    bool clicked = false;
    dlg.onCommand = [&](int id) {
        if (id != test::kTickBox) return;
        dlg.UpdateWindow();  // painted and on screen before the screenshot
        std::lock_guard lock(mutex);
        clicked = true;
        cv.notify_all();
    };
    CRect window;
    std::thread driver([&] {
        EXPECT_EQ(RunProgram({"xdotool", "search", "--sync", "--name", "Halvex Test"}), 0);
        dlg.GetWindowRect(&window);
        CPoint tick = ControlCentre(dlg, test::kTickBox);
        dlg.ClientToScreen(&tick);
        EXPECT_EQ(RunProgram({"xdotool", "mousemove", "--sync", std::to_string(tick.x), std::to_string(tick.y), "click", "1"}), 0);
        {
            std::unique_lock lock(mutex);
            EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(20), [&] { return clicked; }));
        }
        EXPECT_EQ(RunProgram({"import", "-window", "root", screen}), 0);
        EXPECT_EQ(RunProgram({"xdotool", "key", "Escape"}), 0);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    driver.join();
    EXPECT_TRUE(dlg.tick.ticked);

    Png expected(reference);
    Png shot(screen);
    ASSERT_TRUE(expected.Ok());
    ASSERT_TRUE(shot.Ok());
    ASSERT_EQ(expected.Width(), window.Width());
    ASSERT_EQ(expected.Height(), window.Height());
    int differing = 0;
    for (int y = 0; y < window.Height(); ++y)
        for (int x = 0; x < window.Width(); ++x)
            differing += expected.At(x, y) != shot.At(window.left + x, window.top + y);
    EXPECT_EQ(differing, 0);
}

// The numbers of a 32-bit property as xprop prints it with the format "32c"
// ("NAME(CARDINAL) = 16, 16, 0, ..."); empty when the window has no such property.
std::vector<std::uint64_t> CardinalProperty(const std::string& windowName, const std::string& property) {
    const unsigned long id = test::FindXWindowByName(windowName);
    EXPECT_NE(id, 0u) << windowName;
    if (!id) return {};
    std::optional<std::string> out =
        ProgramOutput({"xprop", "-id", std::to_string(id), "-f", property, "32c", property});
    EXPECT_TRUE(out.has_value());
    std::vector<std::uint64_t> numbers;
    if (!out) return numbers;
    const std::size_t equals = out->find('=');
    if (equals == std::string::npos) return numbers;
    std::string list = out->substr(equals + 1);
    for (char& c : list)
        if (c == ',') c = ' ';
    std::istringstream in(list);
    std::uint64_t n = 0;
    while (in >> n) numbers.push_back(n);
    return numbers;
}

// The icons set with SetIcon are the window's _NET_WM_ICON: width, height and ARGB pixels
// of the big icon, then of the small one; a missing resource takes them away.
TEST(X11Icon, WindowIconsAreNetWmIcon) {
    for (const char* program : {"Xvfb", "xprop"})
        if (!FindOnPath(program)) GTEST_SKIP() << program << " is not installed";
    Xvfb* xvfb = SharedXvfb();
    ASSERT_NE(xvfb, nullptr);
    test::ScopedEnv display("DISPLAY", xvfb->Name());
    test::ScopedEnv gui("HALVEX_GUI", "x11");
    SetIconResourceLookup([](int id) { return FindResourceData(ResourceKind::Icon, id); });
    const std::string name = "Halvex Icon Test";

    CWnd window;
    ASSERT_TRUE(window.CreateEx(0, u"HalvexIconTest", Utf8ToUtf16(name), WS_POPUP, CRect(10, 10, 110, 60), nullptr, 0));
    EXPECT_TRUE(CardinalProperty(name, "_NET_WM_ICON").empty());
    window.SetIcon(128, TRUE);
    window.SetIcon(128, FALSE);
    const std::vector<std::uint64_t> icon = CardinalProperty(name, "_NET_WM_ICON");
    ASSERT_EQ(icon.size(), 2u + 32 * 32 + 2u + 16 * 16);
    EXPECT_EQ(icon[0], 32u);
    EXPECT_EQ(icon[1], 32u);
    EXPECT_EQ(icon[2 + 20 * 32 + 16], 0xFFFFFFFFu);  // (16, 20): the arrow's shaft
    EXPECT_EQ(icon[2 + 4 * 32 + 4], 0xFF3399FFu);
    const std::size_t small = 2 + 32 * 32;
    EXPECT_EQ(icon[small], 16u);
    EXPECT_EQ(icon[small + 1], 16u);
    EXPECT_EQ(icon[small + 2 + 1 * 16 + 1], 0xFF007CD2u);  // (1, 1): the border
    EXPECT_EQ(icon[small + 2], 0u);                        // (0, 0): transparent

    window.SetIcon(999, TRUE);
    const std::vector<std::uint64_t> onlySmall = CardinalProperty(name, "_NET_WM_ICON");
    ASSERT_EQ(onlySmall.size(), 2u + 16 * 16);
    EXPECT_EQ(onlySmall[0], 16u);
    window.SetIcon(999, FALSE);
    EXPECT_TRUE(CardinalProperty(name, "_NET_WM_ICON").empty());
    window.DestroyWindow();
    SetIconResourceLookup(nullptr);
}

// Waits until `done` holds, for at most `seconds`.
bool Eventually(const std::function<bool()>& done, int seconds = 10) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Runs the UI thread's loop until `done` holds, for at most ten seconds; a timer of
// `window` makes it look again while the display sends nothing.
bool RunLoopUntil(CWnd& window, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    window.SetTimer(99, 20);
    RunMessageLoop([&] { return done() || std::chrono::steady_clock::now() > deadline; });
    window.KillTimer(99);
    return done();
}

CPoint Centre(const CRect& r) { return CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }

// A dialog over its owner, as a window manager sees and handles them: the dialog says
// it is transient for its owner, can be closed and has one size; a modal dialog centres
// over its owner where a move from outside has put it; after the dialog is moved from
// outside, a click reaches whatever is under the pointer now; closing the disabled owner
// does nothing, closing the dialog cancels it.
TEST(X11WindowManager, DialogOverItsOwner) {
    for (const char* program : {"Xvfb", "xdotool"})
        if (!FindOnPath(program)) GTEST_SKIP() << program << " is not installed";
    Xvfb* xvfb = SharedXvfb();
    ASSERT_NE(xvfb, nullptr);
    test::ScopedEnv display("DISPLAY", xvfb->Name());
    test::ScopedEnv gui("HALVEX_GUI", "x11");

    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, u"HalvexOwner", u"Halvex Owner", WS_POPUP | WS_VISIBLE, CRect(0, 0, 800, 600),
                               nullptr, 0));
    unsigned long ownerId = 0;
    ASSERT_TRUE(Eventually([&] { return (ownerId = test::FindXWindowByName("Halvex Owner")) != 0; }));
    ASSERT_TRUE(test::MoveXWindow(ownerId, 120, 80));
    CRect ownerRect;
    EXPECT_TRUE(RunLoopUntil(owner, [&] {
        owner.GetWindowRect(&ownerRect);
        return ownerRect.TopLeft() == CPoint(120, 80);
    }));

    TestDialog dlg(test::kDialogId, &owner);
    CRect opened;
    CRect moved;
    test::XWindowHints hints;
    std::atomic<int> ticks{0};
    dlg.onCommand = [&](int id) {
        if (id == test::kTickBox) ++ticks;
    };
    std::thread driver([&] {
        unsigned long dialogId = 0;
        ASSERT_TRUE(Eventually([&] { return (dialogId = test::FindXWindowByName("Halvex Test")) != 0; }));
        EXPECT_TRUE(test::ReadXWindowHints(dialogId, hints));
        dlg.GetWindowRect(&opened);
        const CPoint tick = ControlCentre(dlg, test::kTickBox);
        ASSERT_TRUE(test::MoveXWindow(dialogId, 500, 420));
        EXPECT_TRUE(Eventually([&] {
            dlg.GetWindowRect(&moved);
            return moved.TopLeft() == CPoint(500, 420);
        }));
        // Where the tick box was, the disabled owner is now: the click goes nowhere.
        const CPoint before = opened.TopLeft() + tick;
        const CPoint after = moved.TopLeft() + tick;
        for (const CPoint& at : {before, after})
            EXPECT_EQ(RunProgram({"xdotool", "mousemove", "--sync", std::to_string(at.x), std::to_string(at.y),
                                  "click", "1"}),
                      0);
        EXPECT_TRUE(Eventually([&] { return ticks.load() == 1; }));
        EXPECT_TRUE(test::SendDeleteWindow(ownerId));
        EXPECT_TRUE(test::SendDeleteWindow(dialogId));
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    driver.join();

    EXPECT_TRUE(hints.deleteWindowProtocol);
    EXPECT_EQ(hints.transientFor, ownerId);
    EXPECT_TRUE(hints.fixedSize);
    EXPECT_EQ(CSize(hints.width, hints.height), opened.Size());
    EXPECT_LE(std::abs(Centre(opened).x - Centre(ownerRect).x), 1);
    EXPECT_LE(std::abs(Centre(opened).y - Centre(ownerRect).y), 1);
    EXPECT_EQ(ticks.load(), 1);
    EXPECT_TRUE(dlg.tick.ticked);
    EXPECT_TRUE(halvex::IsWindow(owner.m_hWnd));  // its close request came while it was disabled
    owner.DestroyWindow();
}

// Run as a child process by LostDisplayEndsThroughTheHandler: a window on the display
// named in the environment, and a handler that shows the loop still runs after the loss.
TEST(X11Display, LostDisplayChild) {
    const char* marker = std::getenv("HALVEX_TEST_LOST_DISPLAY_MARKER");
    if (!marker) GTEST_SKIP() << "run by LostDisplayEndsThroughTheHandler";
    class Probe : public CWnd {
    public:
        bool got = false;
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
            if (message == WM_USER + 1) got = true;
            return CWnd::WindowProc(message, wParam, lParam);
        }
    } window;
    SetDisplayLostHandler([&] {
        window.PostMessage(WM_USER + 1);
        RunMessageLoop([&] { return window.got; });
        FILE* file = std::fopen(marker, "w");
        if (file) {
            std::fputs("handled", file);
            std::fclose(file);
        }
    });
    ASSERT_TRUE(window.CreateEx(0, u"HalvexLost", u"Halvex Lost Display", WS_POPUP | WS_VISIBLE,
                                CRect(10, 10, 200, 100), nullptr, 0));
    RunMessageLoop([] { return false; });
}

// The X server ends under a running program: the handler runs, then the process exits
// with kExitDisplayLost.
TEST(X11Display, LostDisplayEndsThroughTheHandler) {
    if (!FindOnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    Xvfb own;
    ASSERT_TRUE(own.Start());
    test::TempDir temp;
    const std::string marker = (temp.path() / "marker").string();
    pid_t child = -1;
    {
        test::ScopedEnv display("DISPLAY", own.Name());
        test::ScopedEnv gui("HALVEX_GUI", "x11");
        test::ScopedEnv markerEnv("HALVEX_TEST_LOST_DISPLAY_MARKER", marker);
        child = Spawn({"/proc/self/exe", "--gtest_filter=X11Display.LostDisplayChild"});
        ASSERT_GT(child, 0);
        EXPECT_TRUE(Eventually([] { return test::FindXWindowByName("Halvex Lost Display") != 0; }, 30));
    }
    own.Stop();
    int status = 0;
    const bool ended = Eventually([&] { return waitpid(child, &status, WNOHANG) == child; }, 20);
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    EXPECT_TRUE(ended);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kExitDisplayLost);
    EXPECT_EQ(test::ReadFile(marker), "handled");
}

// Without HALVEX_GUI the backend is x11, which needs a display.
TEST(X11Backend, NoDisplayIsAClearError) {
    test::ScopedEnv gui("HALVEX_GUI", "");
    test::ScopedEnv display("DISPLAY", "");
    std::string error;
    EXPECT_EQ(MakeBackend(&error), nullptr);
    EXPECT_NE(error.find("DISPLAY"), std::string::npos) << error;
    test::ScopedEnv wrong("HALVEX_GUI", "wayland");
    EXPECT_EQ(MakeBackend(&error), nullptr);
    EXPECT_NE(error.find("wayland"), std::string::npos) << error;
}

}  // namespace
}  // namespace halvex
