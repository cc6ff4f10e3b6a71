#include "config/show_error.h"

#include <mutex>

#include "platform/process_info.h"

namespace halvex {
namespace {

std::mutex gMutex;
ShowErrorHandler gHandler;

}  // namespace

void SetShowErrorHandler(ShowErrorHandler handler) {
    std::lock_guard lock(gMutex);
    gHandler = std::move(handler);
}

void ShowError(WStringView key) {
    ShowErrorHandler handler;
    {
        std::lock_guard lock(gMutex);
        handler = gHandler;
    }
    // Called outside the lock: the handler runs a modal dialog.
    if (handler) handler(key);
    else OutputDebugString(WString(u"ShowError(") + WString(key) + u")");
}

}  // namespace halvex
