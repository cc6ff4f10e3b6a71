// The message loop of the UI thread. Every loop the layer runs (a modal dialog, a
// message box, a nested modal dialog, the folder chooser) is this one loop with its own
// end condition. Each round handles, in this order: messages sent from other threads
// (all of them), one posted message, one input event, the paint of invalid windows, due
// timers; and when there is nothing to do it waits for the backend (input, a wake-up
// from another thread, or the next timer).
#pragma once

#include <functional>
#include <string>

#include "platform/gui/messages.h"

namespace halvex {

// Picks the backend (HALVEX_GUI) and makes the calling thread the UI thread. Called
// by the first window made; false with the reason when no backend can be used.
bool InitWindowSystem(std::string* error = nullptr);

// Runs rounds until `done` returns true (checked before every round).
void RunMessageLoop(const std::function<bool()>& done);

// One round without waiting; false when there was nothing to do.
bool PumpPendingMessages();

// Handles everything pending (messages, input, paint, due timers) without waiting.
void RunUntilIdle();

}  // namespace halvex
