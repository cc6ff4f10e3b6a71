// Windows: their rectangles and positions, moving, sizing, stacking, centring and
// window regions.
#include <algorithm>

#include "platform/gui/backend.h"
#include "platform/gui/window.h"
#include "platform/gui/window_tree.h"

namespace halvex {

using namespace wintree;

namespace {

Backend* TheBackend() { return GetBackend(); }

}  // namespace

// The lookup runs inside OnUi because the window table belongs to the UI thread. A window that is
// gone yields an empty rectangle, not an error.
void CWnd::GetClientRect(LPRECT rect) const {
    *rect = OnUi(m_hWnd, [&]() -> CRect {
        WindowData* w = Find(m_hWnd);
        return w ? CRect(0, 0, w->rect.Width(), w->rect.Height()) : CRect();
    });
}

void CWnd::GetWindowRect(LPRECT rect) const {
    *rect = OnUi(m_hWnd, [&]() -> CRect {
        WindowData* w = Find(m_hWnd);
        return w ? CRect(ScreenOrigin(w), w->rect.Size()) : CRect();
    });
}

// When the window is gone the origin stays (0, 0), so the point comes back unchanged.
void CWnd::ClientToScreen(LPPOINT point) const {
    CPoint origin = OnUi(m_hWnd, [&]() -> CPoint {
        WindowData* w = Find(m_hWnd);
        return w ? ScreenOrigin(w) : CPoint();
    });
    point->x += origin.x;
    point->y += origin.y;
}

// Converts just the top-left corner and shifts all four edges by the same distance, so the size is
// kept. With the client origin at (300, 200), (10, 20, 110, 70) gives dx 300 and dy 200 and
// becomes (310, 220, 410, 270).
void CWnd::ClientToScreen(LPRECT rect) const {
    CPoint tl(rect->left, rect->top);
    ClientToScreen(&tl);
    int dx = tl.x - rect->left;
    int dy = tl.y - rect->top;
    rect->left += dx;
    rect->right += dx;
    rect->top += dy;
    rect->bottom += dy;
}

// Converting (0, 0) to screen coordinates yields the client origin, which is then subtracted; this
// keeps the two directions exact inverses.
void CWnd::ScreenToClient(LPPOINT point) const {
    CPoint origin;
    ClientToScreen(&origin);
    point->x -= origin.x;
    point->y -= origin.y;
}

void CWnd::ScreenToClient(LPRECT rect) const {
    CPoint origin;
    ClientToScreen(&origin);
    rect->left -= origin.x;
    rect->right -= origin.x;
    rect->top -= origin.y;
    rect->bottom -= origin.y;
}

// SWP_NOZORDER makes the nullptr passed as insertAfter meaningless, so a move leaves the stacking
// alone.
void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint) {
    SetWindowPos(nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

void CWnd::MoveWindow(LPCRECT rect, BOOL repaint) {
    MoveWindow(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, repaint);
}

BOOL CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags) {
    return OnUi(m_hWnd, [&]() -> BOOL {
        WindowData* w = Find(m_hWnd);
        if (!w) return FALSE;
        // Copied before any message goes out: a WM_MOVE or WM_SIZE handler may destroy the window,
        // and the later checks need the handle it had.
        HWND window = m_hWnd;
        const CRect old = w->rect;
        CRect now = old;
        // The move comes first because the new right and bottom edges below are measured from the
        // moved left and top. Negative sizes are raised to 0.
        if (!(flags & SWP_NOMOVE)) now.MoveToXY(x, y);
        if (!(flags & SWP_NOSIZE)) {
            now.right = now.left + std::max(cx, 0);
            now.bottom = now.top + std::max(cy, 0);
        }
        if (!(flags & SWP_NOZORDER)) {
            const bool bottom = insertAfter && insertAfter->m_hWnd == HWND_BOTTOM;
            if (w->parent) {
                auto& siblings = w->parent->children;
                // Removed before being inserted again, so the window is not listed twice. Children
                // are kept topmost first, so the end of the list is the bottom.
                std::erase(siblings, w);
                if (bottom) siblings.push_back(w);
                else siblings.insert(siblings.begin(), w);
            } else if (!bottom) {
                BringToFront(w);
            }
        }
        const bool moved = now.TopLeft() != old.TopLeft();
        const bool sized = now.Size() != old.Size();
        // Stored before the surface is resized and the messages are sent, so that both see the new
        // rectangle.
        w->rect = now;
        if (IsTopLevel(w)) {
            if (sized) ResizeSurface(w);
            if ((moved || sized) && TheBackend()) TheBackend()->WindowMoved(window, now.left, now.top, now.Width(), now.Height());
        }
        // A change of z-order alone also repaints. The parent is invalidated over the old
        // rectangle, in its own client coordinates, to redraw what the window uncovers.
        if (!(flags & SWP_NOREDRAW) && (moved || sized || !(flags & SWP_NOZORDER))) {
            if (w->parent) {
                CRect area = old;
                wintree::Invalidate(w->parent, &area, true);
            }
            wintree::Invalidate(w, nullptr, true);
        } else if (IsTopLevel(w) && sized) {
            // Even with SWP_NOREDRAW a resized top-level window is invalidated, since its surface
            // has just been given a new size.
            wintree::Invalidate(w, nullptr, true);
        }
        if (moved) Dispatch(w, WM_MOVE, 0, MAKELPARAM(now.left, now.top));
        // Looked up again because the WM_MOVE handler may have destroyed the window, which would
        // leave w unusable. The check after this line does the same for WM_SIZE.
        if (sized && Find(window)) Dispatch(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(now.Width(), now.Height()));
        if (!Find(window)) return TRUE;
        if (flags & SWP_SHOWWINDOW) ShowWindow(SW_SHOW);
        if (flags & SWP_HIDEWINDOW) ShowWindow(SW_HIDE);
        return TRUE;
    });
}

void CWnd::CenterWindow(CWnd* alternateOwner) {
    OnUi(m_hWnd, [&] {
        WindowData* w = Find(m_hWnd);
        if (!w) return;
        CRect screen(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
        CRect center = screen;
        // A child is placed in its parent's client coordinates, so the parent's own position plays
        // no part, and neither alternateOwner nor the screen limits are used.
        if (w->parent) {
            center = CRect(0, 0, w->parent->rect.Width(), w->parent->rect.Height());
            int x = (center.left + center.right) / 2 - w->rect.Width() / 2;
            int y = (center.top + center.bottom) / 2 - w->rect.Height() / 2;
            SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            return;
        }
        WindowData* owner = alternateOwner ? Find(alternateOwner->m_hWnd) : Find(w->owner);
        if (owner && IsShown(owner)) center = CRect(ScreenOrigin(owner), owner->rect.Size());
        // An owner at (100, 100) sized 800 x 600 and a 400 x 300 window give x = (100 + 900) / 2 -
        // 200 = 300 and y = (100 + 700) / 2 - 150 = 250.
        int x = (center.left + center.right) / 2 - w->rect.Width() / 2;
        int y = (center.top + center.bottom) / 2 - w->rect.Height() / 2;
        // Kept on the screen.
        if (x + w->rect.Width() > screen.right) x = screen.right - w->rect.Width();
        // Checked after the right edge so that the left edge wins when the window is wider than
        // the screen: 2000 on 1920 gives x = -80, then 0. The vertical pair works the same way.
        if (x < screen.left) x = screen.left;
        if (y + w->rect.Height() > screen.bottom) y = screen.bottom - w->rect.Height();
        if (y < screen.top) y = screen.top;
        SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    });
}

// A result of 0 means the window was gone; the region was then not taken over and still belongs to
// the caller.
int CWnd::SetWindowRgn(HRGN region, BOOL redraw) {
    return OnUi(m_hWnd, [&]() -> int {
        WindowData* w = Find(m_hWnd);
        if (!w) return 0;
        // Passing the handle already in use must not delete it, or the window would keep a dead
        // region.
        if (w->regionHandle && w->regionHandle != region) DeleteObject(w->regionHandle);
        w->regionHandle = region;
        if (region) w->region = region->rect;
        else w->region.reset();
        if (redraw) {
            // The parent is redrawn under the whole window rectangle, because a smaller region
            // exposes parts of it.
            if (w->parent) {
                CRect area = w->rect;
                wintree::Invalidate(w->parent, &area, true);
            }
            wintree::Invalidate(w, nullptr, true);
        }
        return 1;
    });
}

}  // namespace halvex
