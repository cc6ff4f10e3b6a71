// Choosing the backend from HALVEX_GUI.
#include "platform/gui/backend.h"

#include <cstdlib>
#include <mutex>

namespace halvex {

std::unique_ptr<Backend> MakeBackend(std::string* error) {
    const char* setting = std::getenv("HALVEX_GUI");
    std::string name = setting ? setting : "";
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
