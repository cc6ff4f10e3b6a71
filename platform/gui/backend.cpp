// Choosing the backend from HALVEX_GUI.
#include "platform/gui/backend.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace halvex {

std::unique_ptr<Backend> MakeBackend(std::string* error) {
    const char* setting = std::getenv("HALVEX_GUI");
    std::string name = setting ? setting : "";
#ifdef _WIN32
    if (name.empty()) name = "win32";
    if (name == "headless") return MakeHeadlessBackend();
    if (name == "win32") return MakeWin32Backend(error);
    if (error) *error = "unknown window backend HALVEX_GUI=" + name + " (use win32 or headless)";
    return nullptr;
#else
    if (name.empty()) {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) {
            if (error) *error = "no display: DISPLAY is not set (set HALVEX_GUI=headless to run without a screen)";
            return nullptr;
        }
        name = "x11";
    }
    if (name == "headless") return MakeHeadlessBackend();
    if (name == "x11") return MakeX11Backend(error);
    if (error) *error = "unknown window backend HALVEX_GUI=" + name + " (use x11 or headless)";
    return nullptr;
#endif
}

namespace {

std::function<void()>& DisplayLostHandler() {
    static std::function<void()> handler;
    return handler;
}

}  // namespace

void SetDisplayLostHandler(std::function<void()> handler) { DisplayLostHandler() = std::move(handler); }

void DisplayLost() {
    static bool running = false;
    if (!running) {
        running = true;
        std::fputs("halvexupdate: the connection to the display was lost\n", stderr);
        if (std::function<void()> handler = DisplayLostHandler()) handler();
    }
    // Not exit(): the windows' objects live on stacks that never unwind, and their
    // static neighbours must not be torn down under them.
    std::fflush(nullptr);
    _exit(kExitDisplayLost);
}

Backend* GetBackend(std::string* error) {
    static std::once_flag once;
    static std::unique_ptr<Backend> backend;
    static std::string reason;
    std::call_once(once, [] { backend = MakeBackend(&reason); });
    if (!backend && error) *error = reason;
    return backend.get();
}

}  // namespace halvex
