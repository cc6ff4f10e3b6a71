// The win32 backend: one borderless pop-up window per top-level window, titled with the
// window's text, with the window's icons, showing the window's pixel buffer through
// ::SetDIBitsToDevice (the Surface's rows are a 32-bit top-down DIB's); mouse, keys,
// activation and close requests from the system. A dialog is owned by its owner's
// window, so it stays above it; an unowned window shows in the task bar. The loop waits
// in ::MsgWaitForMultipleObjectsEx on the thread's input and a wake-up event.
//
// The layer's own headers come first: they define Windows names (HWND, RECT, WM_*) in
// namespace halvex, while windows.h defines the system's at global scope and as macros.
// Inside namespace halvex the plain names are the layer's; the system's are written
// with "::".
#include "platform/gui/backend.h"
#include "platform/win_text.h"

#include <windows.h>

#include <algorithm>
#include <deque>
#include <map>
#include <vector>

namespace halvex {

namespace {

constexpr wchar_t kWindowClass[] = L"HalvexWindow";
// The program's icon in the resources of the .exe, for the window class.
constexpr int kProgramIconId = 128;

struct NativeWindow {
    ::HWND window = nullptr;
    const Surface* pixels = nullptr;  // the last pixels shown, for WM_PAINT
    bool activates = true;
    bool tracking = false;  // a WM_MOUSELEAVE is asked for
    HICON bigIcon = nullptr;
    HICON smallIcon = nullptr;
};

class Win32Backend;
Win32Backend* g_win32 = nullptr;

// A 32-bit DIB header for top-down rows of `width` x `height`.
BITMAPINFO TopDownInfo(int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

// An icon of the system from one image (ARGB rows top-down, the order of a top-down DIB
// with alpha); its mask is empty, since the alpha channel says what is transparent.
HICON MakeIcon(const IconImage& image) {
    BITMAPINFO info = TopDownInfo(image.width, image.height);
    void* bits = nullptr;
    ::HBITMAP color = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!color) return nullptr;
    std::copy(image.argb.begin(), image.argb.end(), static_cast<std::uint32_t*>(bits));
    ::HBITMAP mask = ::CreateBitmap(image.width, image.height, 1, 1, nullptr);
    ICONINFO icon{};
    icon.fIcon = TRUE;
    icon.hbmMask = mask;
    icon.hbmColor = color;
    HICON made = ::CreateIconIndirect(&icon);
    ::DeleteObject(color);
    if (mask) ::DeleteObject(mask);
    return made;
}

// The keys the layer handles, as the X11 backend reports them.
UINT LayerKey(WPARAM key) {
    switch (key) {
        case VK_RETURN:
        case VK_ESCAPE:
        case VK_SPACE:
        case VK_TAB:
        case VK_PRIOR:
        case VK_NEXT:
        case VK_HOME:
        case VK_END:
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN: return static_cast<UINT>(key);
        default: break;
    }
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) return static_cast<UINT>(key);
    return 0;
}

class Win32Backend final : public Backend {
public:
    Win32Backend() : instance_(::GetModuleHandleW(nullptr)), wake_(::CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
        WNDCLASSEXW cls{};
        cls.cbSize = sizeof cls;
        cls.lpfnWndProc = &Win32Backend::WindowProc;
        cls.hInstance = instance_;
        cls.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        cls.hIcon = ::LoadIconW(instance_, MAKEINTRESOURCEW(kProgramIconId));
        cls.lpszClassName = kWindowClass;
        registered_ = ::RegisterClassExW(&cls) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }

    ~Win32Backend() override {
        for (auto& [top, native] : windows_) Destroy(native);
        if (wake_) ::CloseHandle(wake_);
        if (g_win32 == this) g_win32 = nullptr;
    }

    bool Usable(std::string* error) const {
        if (!wake_ || !registered_) {
            if (error) *error = "cannot set up the Windows desktop's windows (error " + std::to_string(::GetLastError()) + ")";
            return false;
        }
        return true;
    }

    const char* Name() const override { return "win32"; }
    int ScreenWidth() const override { return ::GetSystemMetrics(SM_CXSCREEN); }
    int ScreenHeight() const override { return ::GetSystemMetrics(SM_CYSCREEN); }

    void WindowCreated(HWND top, const WString& title, int x, int y, int cx, int cy,
                       const TopLevelInfo& info) override {
        NativeWindow* owner = Native(info.owner);
        // An unowned pop-up shows in the task bar as it is; WS_EX_APPWINDOW would also make
        // Wine hand it to the X window manager, and wait for one that is not there.
        DWORD exStyle = 0;
        if (!info.activates) exStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE;
        NativeWindow& native = windows_[top];
        native.activates = info.activates;
        ::HWND window = ::CreateWindowExW(exStyle, kWindowClass, ToWide(title).c_str(), WS_POPUP, x, y,
                                        std::max(cx, 1), std::max(cy, 1), owner ? owner->window : nullptr,
                                        nullptr, instance_, nullptr);
        if (!window) {
            windows_.erase(top);
            return;
        }
        native.window = window;
        byWindow_[window] = top;
    }

    void WindowDestroyed(HWND top) override {
        auto it = windows_.find(top);
        if (it == windows_.end()) return;
        byWindow_.erase(it->second.window);
        NativeWindow native = it->second;
        windows_.erase(it);
        Destroy(native);
    }

    void WindowMoved(HWND top, int x, int y, int cx, int cy) override {
        if (NativeWindow* n = Native(top)) {
            // Our own move: its WM_WINDOWPOSCHANGED says nothing new.
            ++moving_;
            ::SetWindowPos(n->window, nullptr, x, y, std::max(cx, 1), std::max(cy, 1), SWP_NOZORDER | SWP_NOACTIVATE);
            --moving_;
        }
    }

    void WindowShown(HWND top, bool visible) override {
        NativeWindow* n = Native(top);
        if (!n) return;
        if (!visible) {
            ::ShowWindow(n->window, SW_HIDE);
            return;
        }
        // Raised as well as shown, as the layer asks when a window comes to the front.
        const UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | (n->activates ? 0 : SWP_NOACTIVATE);
        // HWND_TOP and HWND_TOPMOST by value: their macros name the layer's HWND in here.
        const auto after = n->activates ? static_cast<::HWND>(nullptr) : reinterpret_cast<::HWND>(-1);
        ::SetWindowPos(n->window, after, 0, 0, 0, 0, flags);
        if (n->activates) ::SetForegroundWindow(n->window);
    }

    void WindowTitle(HWND top, const WString& title) override {
        if (NativeWindow* n = Native(top)) ::SetWindowTextW(n->window, ToWide(title).c_str());
    }

    void WindowIcons(HWND top, const std::vector<const IconImage*>& icons) override {
        NativeWindow* n = Native(top);
        if (!n) return;
        HICON big = icons.empty() ? nullptr : MakeIcon(*icons.front());
        HICON small = icons.size() < 2 ? nullptr : MakeIcon(*icons.back());
        ::SendMessageW(n->window, WM_SETICON, ICON_BIG, reinterpret_cast<::LPARAM>(big));
        ::SendMessageW(n->window, WM_SETICON, ICON_SMALL, reinterpret_cast<::LPARAM>(small ? small : big));
        if (n->bigIcon) ::DestroyIcon(n->bigIcon);
        if (n->smallIcon) ::DestroyIcon(n->smallIcon);
        n->bigIcon = big;
        n->smallIcon = small;
    }

    void Present(HWND top, const Surface& pixels) override {
        NativeWindow* n = Native(top);
        if (!n) return;
        n->pixels = &pixels;
        if (!::IsWindowVisible(n->window)) return;
        if (::HDC dc = ::GetDC(n->window)) {
            Put(*n, dc);
            ::ReleaseDC(n->window, dc);
        }
        ::GdiFlush();  // on screen before anyone looks
    }

    void Capture(HWND top) override {
        if (NativeWindow* n = top ? Native(top) : nullptr) {
            ::SetCapture(n->window);
        } else {
            ::ReleaseCapture();
        }
    }

    std::uint64_t NowMs() override { return ::GetTickCount64(); }

    bool Wait(int timeoutMs, const std::function<void(const InputEvent&)>& deliver) override {
        if (pending_.empty()) {
            ::MsgWaitForMultipleObjectsEx(1, &wake_, timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs),
                                        QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        }
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
        // Handed on after the system's messages are done: delivering may make or change
        // windows, which sends messages of its own.
        std::deque<InputEvent> events;
        events.swap(pending_);
        for (const InputEvent& e : events) deliver(e);
        return true;
    }

    void Wake() override { ::SetEvent(wake_); }

    void* WindowOf(HWND top) {
        NativeWindow* n = Native(top);
        return n ? n->window : nullptr;
    }

private:
    NativeWindow* Native(HWND top) {
        if (!top) return nullptr;
        auto it = windows_.find(top);
        return it == windows_.end() ? nullptr : &it->second;
    }

    static void Destroy(NativeWindow& native) {
        if (native.window) ::DestroyWindow(native.window);
        if (native.bigIcon) ::DestroyIcon(native.bigIcon);
        if (native.smallIcon) ::DestroyIcon(native.smallIcon);
    }

    static void Put(const NativeWindow& n, ::HDC dc) {
        if (!n.pixels || n.pixels->IsEmpty()) return;
        const BITMAPINFO info = TopDownInfo(n.pixels->Width(), n.pixels->Height());
        ::SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(n.pixels->Width()), static_cast<DWORD>(n.pixels->Height()), 0, 0,
                          0, static_cast<UINT>(n.pixels->Height()), n.pixels->Data(), &info, DIB_RGB_COLORS);
    }

    static bool KeyHeld(int key) { return (::GetKeyState(key) & 0x8000) != 0; }

    static ::LRESULT CALLBACK WindowProc(::HWND window, UINT message, ::WPARAM wParam, ::LPARAM lParam) {
        if (g_win32) {
            auto it = g_win32->byWindow_.find(window);
            if (it != g_win32->byWindow_.end()) {
                ::LRESULT result = 0;
                if (g_win32->Handle(it->second, window, message, wParam, lParam, &result)) return result;
            }
        }
        return ::DefWindowProcW(window, message, wParam, lParam);
    }

    void Mouse(InputEvent& input, InputEvent::Kind kind, ::WPARAM wParam, ::LPARAM lParam) {
        input.kind = kind;
        input.x = static_cast<short>(LOWORD(lParam));
        input.y = static_cast<short>(HIWORD(lParam));
        input.control = (wParam & MK_CONTROL) != 0;
        input.shift = (wParam & MK_SHIFT) != 0;
        pending_.push_back(input);
    }

    // The system's message for one of our windows as the layer's input; true when it is
    // handled here, with the system's result in `result`.
    bool Handle(HWND top, ::HWND window, UINT message, ::WPARAM wParam, ::LPARAM lParam, ::LRESULT* result) {
        NativeWindow* n = Native(top);
        if (!n) return false;
        InputEvent input;
        input.top = top;
        switch (message) {
            case WM_PAINT: {
                PAINTSTRUCT paint;
                if (::HDC dc = ::BeginPaint(window, &paint)) {
                    Put(*n, dc);
                    ::EndPaint(window, &paint);
                }
                return true;
            }
            case WM_ERASEBKGND:
                *result = 1;  // the pixels cover the whole window
                return true;
            case WM_MOUSEMOVE:
                if (!n->tracking) {
                    TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, window, 0};
                    n->tracking = ::TrackMouseEvent(&track) != 0;
                }
                Mouse(input, InputEvent::Kind::MouseMove, wParam, lParam);
                return true;
            case WM_MOUSELEAVE:
                n->tracking = false;
                input.kind = InputEvent::Kind::Leave;
                pending_.push_back(input);
                return true;
            case WM_LBUTTONDOWN:
            case WM_MBUTTONDOWN:
            case WM_RBUTTONDOWN:
                input.button = message == WM_LBUTTONDOWN ? 1 : message == WM_MBUTTONDOWN ? 2 : 3;
                Mouse(input, InputEvent::Kind::ButtonDown, wParam, lParam);
                return true;
            case WM_LBUTTONUP:
            case WM_MBUTTONUP:
            case WM_RBUTTONUP:
                input.button = message == WM_LBUTTONUP ? 1 : message == WM_MBUTTONUP ? 2 : 3;
                Mouse(input, InputEvent::Kind::ButtonUp, wParam, lParam);
                return true;
            case WM_MOUSEWHEEL: {
                // The wheel's point is on the screen; the layer takes client coordinates.
                const short delta = static_cast<short>(HIWORD(wParam));
                if (delta == 0) return true;
                ::POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
                ::ScreenToClient(window, &at);
                input.kind = InputEvent::Kind::Wheel;
                input.wheel = delta > 0 ? 1 : -1;
                input.x = at.x;
                input.y = at.y;
                input.control = (LOWORD(wParam) & MK_CONTROL) != 0;
                input.shift = (LOWORD(wParam) & MK_SHIFT) != 0;
                pending_.push_back(input);
                return true;
            }
            case WM_KEYDOWN:
            case WM_KEYUP: {
                const UINT key = LayerKey(wParam);
                if (!key) return false;
                input.kind = message == WM_KEYDOWN ? InputEvent::Kind::KeyDown : InputEvent::Kind::KeyUp;
                input.key = key;
                input.control = KeyHeld(VK_CONTROL);
                input.shift = KeyHeld(VK_SHIFT);
                pending_.push_back(input);
                return true;
            }
            case WM_CLOSE:
                // The layer decides; the system's default would destroy the window.
                input.kind = InputEvent::Kind::Close;
                pending_.push_back(input);
                return true;
            case WM_ACTIVATE:
                if (LOWORD(wParam) != WA_INACTIVE && n->activates) {
                    input.kind = InputEvent::Kind::Activate;
                    pending_.push_back(input);
                }
                return false;
            case WM_MOUSEACTIVATE:
                if (!n->activates) {
                    *result = MA_NOACTIVATE;
                    return true;
                }
                return false;
            case WM_WINDOWPOSCHANGED: {
                const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
                if (moving_ == 0 && !(pos->flags & SWP_NOMOVE)) {
                    input.kind = InputEvent::Kind::Moved;
                    input.x = pos->x;
                    input.y = pos->y;
                    input.cx = pos->cx;
                    input.cy = pos->cy;
                    pending_.push_back(input);
                }
                return false;
            }
            default: return false;
        }
    }

    ::HINSTANCE instance_ = nullptr;
    ::HANDLE wake_ = nullptr;
    bool registered_ = false;
    int moving_ = 0;
    std::deque<InputEvent> pending_;
    std::map<HWND, NativeWindow> windows_;
    std::map<::HWND, HWND> byWindow_;
};

}  // namespace

std::unique_ptr<Backend> MakeWin32Backend(std::string* error) {
    auto backend = std::make_unique<Win32Backend>();
    if (!backend->Usable(error)) return nullptr;
    if (!g_win32) g_win32 = backend.get();
    return backend;
}

void* NativeWindowOf(HWND top) { return g_win32 ? g_win32->WindowOf(top) : nullptr; }

}  // namespace halvex
