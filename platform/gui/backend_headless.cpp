// The headless backend: windows live in memory only; tests give the input, move the
// clock and read the pixels.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>

#include "platform/gui/backend.h"
#include "platform/gui/message_loop.h"
#include "platform/gui/window_tree.h"

namespace halvex {

using namespace wintree;

namespace {

// A loop that waits this long with nothing to do and nobody to wake it is stuck
// (HALVEX_HEADLESS_STALL_SECONDS, for a test that shows a stuck loop).
std::chrono::seconds StallLimit() {
    const char* text = std::getenv("HALVEX_HEADLESS_STALL_SECONDS");
    const int seconds = text ? std::atoi(text) : 0;
    return std::chrono::seconds(seconds > 0 ? seconds : 30);
}

class HeadlessBackend final : public Backend {
public:
    HeadlessBackend() {
        if (const char* size = std::getenv("HALVEX_HEADLESS_SCREEN")) {
            int w = 0;
            int h = 0;
            if (std::sscanf(size, "%dx%d", &w, &h) == 2 && w > 0 && h > 0) {
                width_ = w;
                height_ = h;
            }
        }
    }

    const char* Name() const override { return "headless"; }
    int ScreenWidth() const override { return width_; }
    int ScreenHeight() const override { return height_; }
    void WindowCreated(HWND, const WString&, int, int, int, int, const TopLevelInfo&) override {}
    void WindowDestroyed(HWND) override {}
    void WindowMoved(HWND, int, int, int, int) override {}
    void WindowShown(HWND, bool) override {}
    void WindowTitle(HWND, const WString&) override {}
    void WindowIcons(HWND, const std::vector<const IconImage*>&) override {}  // the window keeps them
    void Present(HWND, const Surface&) override {}
    void Capture(HWND) override {}
    std::uint64_t NowMs() override { return clock_; }

    bool Wait(int, const std::function<void(const InputEvent&)>&) override {
        if (!idle_.empty()) {
            std::function<void()> action = std::move(idle_.front());
            idle_.pop_front();
            action();
            return true;
        }
        std::unique_lock lock(mutex_);
        if (!cv_.wait_for(lock, StallLimit(), [&] { return woken_; })) return false;
        woken_ = false;
        return true;
    }

    void Wake() override {
        {
            std::lock_guard lock(mutex_);
            woken_ = true;
        }
        cv_.notify_all();
    }

    void AddIdle(std::function<void()> action) { idle_.push_back(std::move(action)); }
    void ClearIdle() { idle_.clear(); }
    void SetClock(std::uint64_t now) { clock_ = now; }

private:
    int width_ = 1024;
    int height_ = 768;
    std::uint64_t clock_ = 0;  // UI thread only
    std::deque<std::function<void()>> idle_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool woken_ = false;
};

HeadlessBackend* g_headless = nullptr;

HeadlessBackend* Headless() {
    InitWindowSystem();
    return g_headless;
}

void QueueMouse(InputEvent::Kind kind, int x, int y, bool control) {
    InputEvent e;
    e.kind = kind;
    e.x = x;
    e.y = y;
    e.control = control;
    QueueInput(e);
}

CPoint ToScreen(HWND window, int x, int y) {
    WindowData* w = Find(window);
    return w ? ScreenOrigin(w) + CPoint(x, y) : CPoint(x, y);
}

}  // namespace

std::unique_ptr<Backend> MakeHeadlessBackend() {
    auto backend = std::make_unique<HeadlessBackend>();
    if (!g_headless) g_headless = backend.get();
    return backend;
}

namespace headless {

void MouseMove(HWND window, int x, int y) {
    CPoint p = ToScreen(window, x, y);
    MouseMoveScreen(p.x, p.y);
}

void MousePress(HWND window, int x, int y, bool control) {
    CPoint p = ToScreen(window, x, y);
    QueueMouse(InputEvent::Kind::MouseMove, p.x, p.y, control);
    QueueMouse(InputEvent::Kind::ButtonDown, p.x, p.y, control);
}

void MouseRelease(HWND window, int x, int y) {
    CPoint p = ToScreen(window, x, y);
    MouseReleaseScreen(p.x, p.y);
}

void Click(HWND window, int x, int y) {
    MousePress(window, x, y);
    MouseRelease(window, x, y);
}

void MouseMoveScreen(int x, int y) { QueueMouse(InputEvent::Kind::MouseMove, x, y, false); }

void MousePressScreen(int x, int y) {
    QueueMouse(InputEvent::Kind::MouseMove, x, y, false);
    QueueMouse(InputEvent::Kind::ButtonDown, x, y, false);
}

void MouseReleaseScreen(int x, int y) {
    QueueMouse(InputEvent::Kind::MouseMove, x, y, false);
    QueueMouse(InputEvent::Kind::ButtonUp, x, y, false);
}

void Key(UINT virtualKey) {
    InputEvent e;
    e.kind = InputEvent::Kind::KeyDown;
    e.key = virtualKey;
    QueueInput(e);
    e.kind = InputEvent::Kind::KeyUp;
    QueueInput(e);
}

void RunUntilIdle() { halvex::RunUntilIdle(); }

void WhenIdle(std::function<void()> action) {
    if (HeadlessBackend* backend = Headless()) backend->AddIdle(std::move(action));
}

void DiscardIdle() {
    if (HeadlessBackend* backend = Headless()) backend->ClearIdle();
}

void AdvanceTime(int ms) {
    HeadlessBackend* backend = Headless();
    if (!backend || ms < 0) return;
    halvex::RunUntilIdle();
    const std::uint64_t target = backend->NowMs() + static_cast<std::uint64_t>(ms);
    while (auto next = NextTimerDue()) {
        if (*next > target) break;
        if (*next > backend->NowMs()) backend->SetClock(*next);
        halvex::RunUntilIdle();
    }
    backend->SetClock(target);
    halvex::RunUntilIdle();
}

std::shared_ptr<const IconImage> WindowIcon(HWND window, bool big) {
    WindowData* w = Find(window);
    if (!w) return nullptr;
    return big ? w->bigIcon : w->smallIcon;
}

Surface WindowPixels(HWND window) {
    WindowData* w = Find(window);
    if (!w) return Surface();
    WindowData* top = TopLevel(w);
    const CPoint origin = OriginInTop(w);
    Surface out(w->rect.Width(), w->rect.Height());
    const Surface& source = *top->surface;
    for (int y = 0; y < out.Height(); ++y) {
        const int sy = origin.y + y;
        if (sy < 0 || sy >= source.Height()) continue;
        for (int x = 0; x < out.Width(); ++x) {
            const int sx = origin.x + x;
            if (sx < 0 || sx >= source.Width()) continue;
            out.Row(y)[x] = source.Row(sy)[sx];
        }
    }
    return out;
}

bool SaveWindowPng(HWND window, const std::filesystem::path& file) { return WindowPixels(window).SavePng(file); }

}  // namespace headless

}  // namespace halvex
