// Moving the keyboard focus in a dialog as IsDialogMessage does: Tab and Shift+Tab go
// through the controls with WS_TABSTOP in tab order (the z-order, which is template
// order unless the dialog changed it), the arrow keys through the controls of the
// focused control's group (from a control with WS_GROUP up to the next one).
#include <vector>

#include "platform/gui/window_tree.h"

namespace halvex {

using namespace wintree;

namespace {

bool TakesFocus(const WindowData* w) { return IsShown(w) && !(w->style & WS_DISABLED); }

// The next (or previous) window of `items` after `from` that `wanted` accepts, wrapping
// round; `from` itself when no other is accepted, nullptr when none is.
template <class Wanted>
WindowData* NextOf(const std::vector<WindowData*>& items, const WindowData* from, bool previous, Wanted wanted) {
    const int count = static_cast<int>(items.size());
    int start = previous ? count : -1;
    for (int i = 0; i < count; ++i)
        if (items[static_cast<std::size_t>(i)] == from) start = i;
    for (int step = 1; step <= count; ++step) {
        const int at = ((previous ? start - step : start + step) % count + count) % count;
        WindowData* candidate = items[static_cast<std::size_t>(at)];
        if (wanted(candidate)) return candidate;
    }
    return nullptr;
}

// The controls of the group `member` belongs to, in tab order.
std::vector<WindowData*> GroupOf(const WindowData* member) {
    const std::vector<WindowData*>& all = member->parent->children;
    std::size_t at = 0;
    while (at < all.size() && all[at] != member) ++at;
    std::size_t first = at;
    while (first > 0 && !(all[first]->style & WS_GROUP)) --first;
    std::size_t last = at + 1;
    while (last < all.size() && !(all[last]->style & WS_GROUP)) ++last;
    return {all.begin() + static_cast<std::ptrdiff_t>(first), all.begin() + static_cast<std::ptrdiff_t>(last)};
}

}  // namespace

bool wintree::DialogNavigate(WindowData* dialog, UINT key, bool shift) {
    WindowData* focus = Find(halvex::GetFocus());
    if (focus && TopLevel(focus) != dialog) focus = nullptr;
    // A control of a child dialog moves among its siblings.
    WindowData* container = focus && focus->parent && focus->parent->cls == WindowClass::Dialog ? focus->parent : dialog;

    WindowData* next = nullptr;
    if (key == VK_TAB) {
        next = NextOf(container->children, focus, shift,
                      [](const WindowData* w) { return (w->style & WS_TABSTOP) && TakesFocus(w); });
    } else if (key == VK_LEFT || key == VK_UP || key == VK_RIGHT || key == VK_DOWN) {
        if (!focus || focus->cls != WindowClass::Button || !focus->parent) return false;
        const bool previous = key == VK_LEFT || key == VK_UP;
        // Among the buttons of the group: a static or a frame takes no focus.
        next = NextOf(GroupOf(focus), focus, previous, [](const WindowData* w) {
            return w->cls == WindowClass::Button && (w->style & BS_TYPEMASK) != BS_GROUPBOX && TakesFocus(w);
        });
    } else {
        return false;
    }
    if (next && next != focus) halvex::SetFocus(next->hwnd);
    return true;
}

}  // namespace halvex
