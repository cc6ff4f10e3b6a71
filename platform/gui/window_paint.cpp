// Windows: invalidation, painting, and the device contexts of a window.
#include <optional>

#include "platform/gui/backend.h"
#include "platform/gui/window.h"
#include "platform/gui/window_tree.h"

namespace halvex {

using namespace wintree;

namespace {

// One shared surface for device contexts whose window is gone, so that they still have something
// to be built on.
Surface* EmptySurface() {
    static Surface empty;
    return &empty;
}

// Child windows draw into the surface of their top-level window; SetUpDC then shifts and clips the
// context to the child's place in it.
Surface* SurfaceOf(const CWnd* window) {
    WindowData* w = window ? Find(window->m_hWnd) : nullptr;
    return w ? TopLevel(w)->surface.get() : EmptySurface();
}

Backend* TheBackend() { return GetBackend(); }

}  // namespace

// ---- painting --------------------------------------------------------------------------

void wintree::Invalidate(WindowData* w, const CRect* rect, bool erase) {
    CRect client(0, 0, w->rect.Width(), w->rect.Height());
    CRect area = rect ? (*rect & client) : client;
    if (area.IsRectEmpty()) return;
    // The pending area is a single bounding rectangle: (0, 0, 10, 10) and (90, 90, 100, 100)
    // together become (0, 0, 100, 100).
    w->invalid.UnionRect(w->invalid, area);
    // Once asked for, erasing stays requested until the area is painted or validated, even if
    // later calls pass false.
    w->erase = w->erase || erase;
}

void wintree::MarkChanged(WindowData* w) {
    if (WindowData* top = TopLevel(w)) top->surfaceChanged = true;
}

void wintree::SetUpDC(CDC& dc, const WindowData* w, const CRect* clientClip) {
    CPoint origin = OriginInTop(w);
    dc.SetDeviceOrigin(origin);
    CRect clip = VisibleInTop(w);
    if (clientClip) {
        CRect c = *clientClip;
        // The clip arrives in client coordinates and must be shifted before it is intersected with
        // the visible part, which is in surface coordinates. For a window at (50, 40), (0, 0, 20,
        // 10) becomes (50, 40, 70, 50).
        c.OffsetRect(origin);
        clip = clip & c;
    }
    dc.SetDeviceClip(clip);
}

void CWnd::Invalidate(BOOL erase) { InvalidateRect(nullptr, erase); }

void CWnd::InvalidateRect(LPCRECT rect, BOOL erase) {
    std::optional<CRect> area;
    if (rect) area = CRect(*rect);
    OnUi(m_hWnd, [&] {
        if (WindowData* w = Find(m_hWnd)) wintree::Invalidate(w, area ? &*area : nullptr, erase != FALSE);
    });
    // Marking an area paints nothing by itself, so a call from another thread also wakes the UI
    // loop.
    if (!IsUiThread() && TheBackend()) TheBackend()->Wake();
}

void CWnd::ValidateRect(LPCRECT) {
    OnUi(m_hWnd, [&] {
        if (WindowData* w = Find(m_hWnd)) {
            w->invalid.SetRectEmpty();
            w->erase = false;
        }
    });
}

void CWnd::UpdateWindow() {
    OnUi(m_hWnd, [&] { PaintNow(m_hWnd); });
}

// rect takes precedence over region, and with neither the whole client area is meant. Invalidation
// precedes RDW_UPDATENOW, so one call can mark an area and paint it.
BOOL CWnd::RedrawWindow(LPCRECT rect, CRgn* region, UINT flags) {
    std::optional<CRect> area;
    if (rect) area = CRect(*rect);
    else if (region && region->m_hObject) area = static_cast<HRGN>(region->m_hObject)->rect;
    return OnUi(m_hWnd, [&]() -> BOOL {
        WindowData* w = Find(m_hWnd);
        if (!w) return FALSE;
        if (flags & RDW_INVALIDATE) wintree::Invalidate(w, area ? &*area : nullptr, (flags & RDW_ERASE) != 0);
        if (flags & RDW_UPDATENOW) PaintNow(m_hWnd);
        return TRUE;
    });
}

BOOL CWnd::GetUpdateRect(LPRECT rect, BOOL) {
    CRect invalid = OnUi(m_hWnd, [&]() -> CRect {
        WindowData* w = Find(m_hWnd);
        return w ? w->invalid : CRect();
    });
    if (rect) *rect = invalid;
    return !invalid.IsRectEmpty();
}

// The caller owns the context until ReleaseDC deletes it; that deletion runs ~CClientDC, which
// marks the surface as changed.
CDC* CWnd::GetDC() { return new CClientDC(this); }

int CWnd::ReleaseDC(CDC* dc) {
    if (!dc) return 0;
    delete dc;
    return 1;
}

CDC* CWnd::BeginPaint(PAINTSTRUCT* paint) {
    auto* dc = new CDC(SurfaceOf(this));
    WindowData* w = Find(m_hWnd);
    CRect area;
    if (w) {
        CRect client(0, 0, w->rect.Width(), w->rect.Height());
        // The clip of a running paint pass comes first, then the pending area; with neither, the
        // whole client area is painted.
        area = w->paintClip ? *w->paintClip : (w->invalid.IsRectEmpty() ? client : w->invalid);
        paint->fErase = w->erase;
        // Cleared before any drawing, so an Invalidate made while painting is kept for the next
        // pass.
        w->invalid.SetRectEmpty();
        w->erase = false;
        SetUpDC(*dc, w, &area);
    }
    paint->rcPaint = area;
    paint->hdc = dc;
    return dc;
}

// Frees the context made by BeginPaint, so each BeginPaint needs exactly one EndPaint, and the
// context must not be used afterwards.
void CWnd::EndPaint(const PAINTSTRUCT* paint) {
    if (WindowData* w = Find(m_hWnd)) MarkChanged(w);
    delete paint->hdc;
}

// ---- device contexts -----------------------------------------------------------------------

CClientDC::CClientDC(CWnd* window) : CDC(SurfaceOf(window)), m_pWnd(window) {
    // No client clip is passed: drawing may cover the whole visible part of the window, not just
    // its invalid area.
    if (WindowData* w = window ? Find(window->m_hWnd) : nullptr) SetUpDC(*this, w, nullptr);
    else SetDeviceClip(CRect());
}

CClientDC::~CClientDC() {
    // The window is looked up again, as it may have been destroyed while the context existed. The
    // CWnd object itself must outlive the context.
    if (WindowData* w = m_pWnd ? Find(m_pWnd->m_hWnd) : nullptr) MarkChanged(w);
}

CPaintDC::CPaintDC(CWnd* window) : CDC(SurfaceOf(window)), m_pWnd(window) {
    WindowData* w = window ? Find(window->m_hWnd) : nullptr;
    // Without a window m_ps keeps its defaults, an empty rcPaint and a null hdc, and the empty
    // clip suppresses drawing.
    if (!w) {
        SetDeviceClip(CRect());
        return;
    }
    CRect client(0, 0, w->rect.Width(), w->rect.Height());
    CRect area = w->paintClip ? *w->paintClip : (w->invalid.IsRectEmpty() ? client : w->invalid);
    m_ps.fErase = w->erase;
    w->invalid.SetRectEmpty();
    w->erase = false;
    SetUpDC(*this, w, &area);
    m_ps.rcPaint = area;
    // The context is this object itself, so m_ps.hdc must not be handed to EndPaint, which would
    // delete it.
    m_ps.hdc = this;
}

CPaintDC::~CPaintDC() {
    if (WindowData* w = m_pWnd ? Find(m_pWnd->m_hWnd) : nullptr) MarkChanged(w);
}

}  // namespace halvex
