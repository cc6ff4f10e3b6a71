// The tooltips of the window layer. A window that asks for them (its `tooltips` flag)
// gets a tip for the control of its own under the pointer: after the pointer has rested
// on that control for half a second the window is asked for the text (TTN_NEEDTEXTW) and
// the tip shows near the pointer. The loop reports where the pointer is and runs the
// delay as one of its timers. UI thread only.
#pragma once

#include <memory>

#include "platform/gui/window_tree.h"

namespace halvex::wintree {

// The loop's timer for the delay, under an id of the layer's own.
inline constexpr UINT_PTR kTooltipTimer = static_cast<UINT_PTR>(-77);
inline constexpr UINT kTooltipDelayMs = 500;

// What the loop keeps for the tooltips: the window that asked for them, the control
// under the pointer, and the tip window once made.
struct TooltipState {
    HWND owner = nullptr;
    HWND tool = nullptr;
    std::unique_ptr<CWnd> window;
};

// The pointer is over `under` now (null: over none of ours, or over a disabled window).
// Another tool, or none, hides the tip and starts the delay again.
void UpdateTooltip(WindowData* under);
// Hides the tip and stops the delay.
void HideTooltip();
// The delay is over: asks for the text and shows the tip, on the screen.
void ShowTooltip();
// `window` is going away: a tip of it or for it is dropped.
void ForgetTooltip(HWND window);

// The loop's side (message_loop.cpp).
TooltipState& LoopTooltips();
// Starts a timer of the layer's own; StopLayerTimers stops every one with that id.
void StartLayerTimer(HWND window, UINT_PTR id, UINT delayMs);
void StopLayerTimers(UINT_PTR id);

}  // namespace halvex::wintree
