// Where the windows of the window layer are shown: on an X display (`x11`, Linux), on the
// Windows desktop (`win32`, Windows) or in memory only (`headless`, for tests). The
// setting HALVEX_GUI chooses; without it the layer uses win32 on Windows, and on Linux
// x11 when DISPLAY is set and reports a clear error otherwise.
//
// Everything above the backend is shared: each top-level window draws into its own
// Surface, and the backend only puts those pixels on screen and hands back input. So a
// test that reads the pixels of a headless window sees what the screen shows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/gui/icon_file.h"
#include "platform/gui/messages.h"
#include "platform/gui/surface.h"
#include "platform/text.h"

namespace halvex {

// Input as a backend reports it: a point in the client coordinates of a top-level
// window (or, with top == nullptr, in screen coordinates). The window manager's part
// comes the same way: a top-level window moved from outside (Moved: x, y, cx, cy in
// screen coordinates), a request to close it (Close), the pointer gone from it (Leave),
// the system making it the active window (Activate, e.g. the user switching to it).
struct InputEvent {
    enum class Kind { MouseMove, ButtonDown, ButtonUp, KeyDown, KeyUp, Wheel, Moved, Close, Leave, Activate };
    Kind kind = Kind::MouseMove;
    HWND top = nullptr;
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
    int button = 1;        // 1 left, 2 middle, 3 right
    int wheel = 0;         // Wheel: +1 one notch away from the user, -1 towards
    UINT key = 0;          // virtual key for the key events
    bool shift = false;
    bool control = false;
};

// What a top-level window tells the window manager when it is made.
struct TopLevelInfo {
    HWND owner = nullptr;    // a dialog stays above its owner (transient for it)
    bool fixedSize = true;   // the user cannot resize it
    bool activates = true;   // showing it makes it the active window (a tooltip does not)
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual const char* Name() const = 0;

    virtual int ScreenWidth() const = 0;
    virtual int ScreenHeight() const = 0;

    // Top-level windows. The rectangle is in screen coordinates.
    virtual void WindowCreated(HWND top, const WString& title, int x, int y, int cx, int cy,
                               const TopLevelInfo& info) = 0;
    virtual void WindowDestroyed(HWND top) = 0;
    virtual void WindowMoved(HWND top, int x, int y, int cx, int cy) = 0;
    virtual void WindowShown(HWND top, bool visible) = 0;
    virtual void WindowTitle(HWND top, const WString& title) = 0;
    // The window's icons changed: every size it has now, the big one first (empty: none).
    virtual void WindowIcons(HWND top, const std::vector<const IconImage*>& icons) = 0;
    // The window's pixels changed; the backend shows them.
    virtual void Present(HWND top, const Surface& pixels) = 0;
    // Mouse capture of a top-level window (nullptr releases it).
    virtual void Capture(HWND top) = 0;

    // Milliseconds of the backend's clock (timers run on it).
    virtual std::uint64_t NowMs() = 0;
    // Blocks the UI thread until input arrives, Wake() is called or timeoutMs passes
    // (-1: no limit); input is handed to `deliver`. Returns false when nothing can ever
    // arrive (a headless loop with no more work), so the caller does not wait forever.
    virtual bool Wait(int timeoutMs, const std::function<void(const InputEvent&)>& deliver) = 0;
    // Ends a Wait early; callable from any thread.
    virtual void Wake() = 0;
};

// Called on the UI thread when the connection to the display is lost for good, before
// the process ends with kExitDisplayLost. From then on the backend shows nothing and
// reports no input, but the loop still runs, so the handler may run it (bounded) to let
// another thread finish; it must not rely on the display. nullptr removes it.
inline constexpr int kExitDisplayLost = 3;
void SetDisplayLostHandler(std::function<void()> handler);
// The backend's side: runs the handler (once) and ends the process.
[[noreturn]] void DisplayLost();

// The process's backend, made on first use from HALVEX_GUI. On failure (x11 without a
// display, an unknown name) returns nullptr and gives the reason in `error`.
Backend* GetBackend(std::string* error = nullptr);

// A new backend from the settings as they are now (GetBackend makes one, once).
std::unique_ptr<Backend> MakeBackend(std::string* error);
std::unique_ptr<Backend> MakeHeadlessBackend();
std::unique_ptr<Backend> MakeX11Backend(std::string* error);
std::unique_ptr<Backend> MakeWin32Backend(std::string* error);

#ifdef _WIN32
// The system window (a Win32 HWND) that shows top-level window `top` of the win32
// backend, for the system's own dialogs owned by it; nullptr for any other window or
// backend.
void* NativeWindowOf(HWND top);
#endif

// Test control of the headless backend. All of these run on the UI thread.
namespace headless {

// Mouse at a point of a window's client area (converted to screen coordinates) or at a
// screen point. Press and Release use the left button unless told otherwise.
void MouseMove(HWND window, int x, int y);
void MousePress(HWND window, int x, int y, bool control = false);
void MouseRelease(HWND window, int x, int y);
void Click(HWND window, int x, int y);
void MouseMoveScreen(int x, int y);
void MousePressScreen(int x, int y);
void MouseReleaseScreen(int x, int y);
// A key pressed and released, sent to the window with the keyboard focus.
void Key(UINT virtualKey);

// Handles every message, input event and paint that is pending, without waiting.
void RunUntilIdle();
// Runs `action` the next time the UI thread's loop (a modal one too) has nothing to do;
// actions run one at a time, in order, with everything pending handled in between.
void WhenIdle(std::function<void()> action);
// Drops the WhenIdle actions that have not run yet (those of a test that stopped early).
void DiscardIdle();
// Moves the headless clock on; timers that fall due fire, in order of their time.
void AdvanceTime(int ms);

// A copy of the pixels of a window (a control is cut out of its top-level window).
Surface WindowPixels(HWND window);
// The big or small icon a window keeps (SetIcon); nullptr when it has none.
std::shared_ptr<const IconImage> WindowIcon(HWND window, bool big);
bool SaveWindowPng(HWND window, const std::filesystem::path& file);

}  // namespace headless

}  // namespace halvex
