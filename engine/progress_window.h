// The progress window as the install worker sees it: a receiver of synchronous messages.
// The user interface adapts it to the window layer (SendMessage to the progress dialog's
// window); the sender waits until the message has been handled.
#pragma once

#include "engine/window_messages.h"

namespace halvex {

class ProgressWindow {
public:
    virtual ~ProgressWindow() = default;
    virtual LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) = 0;
    // True when the install should stop once the file in hand is done: nothing more is
    // fetched, and what was already installed stays as it is.
    virtual bool StopRequested() const { return false; }
};

inline bool StopRequested(const ProgressWindow* window) { return window != nullptr && window->StopRequested(); }

// Sends `message` when there is a progress window; like SendMessage to no window,
// nothing happens without one.
inline LRESULT SendProgress(ProgressWindow* window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return window != nullptr ? window->Send(message, wParam, lParam) : 0;
}

}  // namespace halvex
