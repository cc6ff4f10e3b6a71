/*
 * Picks the control the pointer rests on and runs one shared tip window for it. UpdateTooltip
 * stores owner and tool in the loop's TooltipState and starts the delay; when that is over,
 * ShowTooltip looks both up again, asks the owner for the text and places the tip. HideTooltip
 * keeps the stored pair, while ForgetTooltip clears it. The state holds handles rather than
 * pointers, so a window destroyed during the delay simply fails the lookup.
 */
#include "platform/gui/tooltips.h"

#include <algorithm>

#include "platform/gui/controls.h"

namespace halvex::wintree {
namespace {

// The window that asked for tooltips and the control under the point.
void FindTool(WindowData* under, HWND* owner, HWND* tool) {
    *owner = nullptr;
    *tool = nullptr;
    for (WindowData* w = under; w; w = w->parent) {
        if (w->tooltips) {
            *owner = w->hwnd;
            // Over the asking window itself there is an owner but no tool. Deeper down, the climb
            // stops at the owner's direct child, so a grandchild counts as the child that holds
            // it.
            if (w != under) {
                WindowData* t = under;
                while (t->parent != w) t = t->parent;
                *tool = t->hwnd;
            }
            return;
        }
    }
}

}  // namespace

void HideTooltip() {
    TooltipState& tips = LoopTooltips();
    StopLayerTimers(kTooltipTimer);
    if (tips.window && tips.window->m_hWnd && tips.window->IsWindowVisible()) tips.window->ShowWindow(SW_HIDE);
}

void UpdateTooltip(WindowData* under) {
    TooltipState& tips = LoopTooltips();
    HWND owner = nullptr;
    HWND tool = nullptr;
    if (under) FindTool(under, &owner, &tool);
    // Further moves over the same tool end here, so they neither restart the delay nor hide a
    // visible tip.
    if (tool == tips.tool && owner == tips.owner) return;
    HideTooltip();
    tips.owner = owner;
    tips.tool = tool;
    if (tool) StartLayerTimer(owner, kTooltipTimer, kTooltipDelayMs);
}

void ShowTooltip() {
    TooltipState& tips = LoopTooltips();
    WindowData* owner = Find(tips.owner);
    WindowData* tool = Find(tips.tool);
    if (!owner || !tool) return;
    if (!tips.window) tips.window = std::make_unique<CWnd>();
    if (!tips.window->m_hWnd) {
        tips.window->CreateEx(0, u"tooltips_class32", u"", WS_POPUP, CRect(0, 0, 1, 1),
                              CWnd::FromHandle(TopLevel(owner)->hwnd), 0);
    }
    NMTTDISPINFOW info;
    info.hdr.hwndFrom = tips.window->m_hWnd;
    info.hdr.idFrom = reinterpret_cast<std::uintptr_t>(tool->hwnd);
    info.hdr.code = TTN_NEEDTEXTW;
    info.uFlags = TTF_IDISHWND;
    Dispatch(owner, WM_NOTIFY, static_cast<WPARAM>(tool->id), reinterpret_cast<LPARAM>(&info));
    WString text = info.lpszText ? WString(info.lpszText) : WString(info.szText);
    if (text.empty() || !tips.window->m_hWnd) return;
    tips.window->SetWindowText(text);
    // Below the pointer, or above it near the bottom, and always on the screen.
    const CPoint cursor = CursorPos();
    const CSize screen(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    CSize size = TooltipSize(text);
    // Keeps the upper bounds of the clamps below from going negative.
    size.cx = std::min(size.cx, screen.cx);
    size.cy = std::min(size.cy, screen.cy);
    CPoint at = cursor + CPoint(0, 20);
    // On a screen 1080 high, with the pointer at y 1070 and a tip 18 high, 1090 + 18 is too low,
    // so the tip goes to 1050.
    if (at.y + size.cy > screen.cy) at.y = cursor.y - size.cy - 2;
    at.x = std::clamp<int>(at.x, 0, screen.cx - size.cx);
    at.y = std::clamp<int>(at.y, 0, screen.cy - size.cy);
    tips.window->SetWindowPos(nullptr, at.x, at.y, size.cx, size.cy, SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

void ForgetTooltip(HWND window) {
    TooltipState& tips = LoopTooltips();
    if (tips.tool != window && tips.owner != window) return;
    tips.tool = nullptr;
    tips.owner = nullptr;
    if (tips.window && tips.window->m_hWnd && tips.window->m_hWnd != window) tips.window->ShowWindow(SW_HIDE);
}

}  // namespace halvex::wintree
