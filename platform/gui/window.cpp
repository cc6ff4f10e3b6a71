// Windows: the handle table, the tree, creation and destruction, texts and styles, and
// CWnd's dispatch to its handlers. Geometry is in window_geometry.cpp, invalidation and
// painting in window_paint.cpp.
#include "platform/gui/window.h"

#include <algorithm>
#include <unordered_map>

#include "platform/gui/backend.h"
#include "platform/gui/message_loop.h"
#include "platform/gui/window_tree.h"

namespace halvex {

using namespace wintree;

namespace {

// Owns the WindowData of each window until DestroyWindow takes it out. The unique_ptr keeps its
// address fixed when the map grows, so the raw pointers in `parent`, `children` and TopOrder stay
// valid.
std::unordered_map<HWND, std::unique_ptr<WindowData>>& Table() {
    static std::unordered_map<HWND, std::unique_ptr<WindowData>> table;
    return table;
}

// Destroyed windows are freed once no handler runs any more, so code up the stack that
// still holds one never sees freed memory.
std::vector<std::unique_ptr<WindowData>>& Graveyard() {
    static std::vector<std::unique_ptr<WindowData>> graveyard;
    return graveyard;
}

// Counts the Dispatch calls now on the stack. The graveyard is emptied only at zero.
int g_dispatchDepth = 0;
// Handles are numbers that count up, not addresses: 0x10000, 0x10010 and so on. A stale handle
// therefore misses in Table instead of reaching a newer window.
std::uintptr_t g_nextHandle = 0x10000;
CWnd* g_mainWnd = nullptr;

// The message an object is handling, kept on Dispatch's stack so that CWnd::Default can pass it on
// with its original parameters.
struct CurrentMessage {
    CWnd* window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
thread_local CurrentMessage* g_current = nullptr;

// Upper and lower case ASCII letters match alike, so "Button" and "BUTTON" are one class. An
// unknown name is not an error but gives a Plain window.
WindowClass ClassFromName(WStringView name) {
    WString upper = ToUpperAscii(name);
    if (upper == u"BUTTON") return WindowClass::Button;
    if (upper == u"STATIC") return WindowClass::Static;
    if (upper == u"SYSLINK") return WindowClass::Link;
    if (upper == u"#32770") return WindowClass::Dialog;
    if (upper == u"TOOLTIPS_CLASS32") return WindowClass::Tooltip;
    return WindowClass::Plain;
}

Backend* TheBackend() { return GetBackend(); }

}  // namespace

// ---- the tree ------------------------------------------------------------------------

void wintree::ResizeSurface(WindowData* top) {
    if (!top->surface) top->surface = std::make_unique<Surface>();
    // A rect with right before left has a negative width, which becomes 0 here.
    top->surface->Resize(std::max(top->rect.Width(), 0), std::max(top->rect.Height(), 0));
    top->surfaceChanged = true;
}

// Gives null for a null handle and for one no longer in the table. A window is still found while
// its WM_DESTROY runs, because DestroyWindow removes the entry last.
WindowData* wintree::Find(HWND window) {
    if (!window) return nullptr;
    auto it = Table().find(window);
    return it == Table().end() ? nullptr : it->second.get();
}

WindowData* wintree::TopLevel(WindowData* w) {
    while (w && w->parent) w = w->parent;
    return w;
}

bool wintree::IsTopLevel(const WindowData* w) { return w->parent == nullptr; }

// Adds up the parent-relative positions and leaves out the top window's own, which is on the
// screen. A button at (10, 20) in a panel at (100, 50) gives (110, 70); a top window gives (0, 0).
CPoint wintree::OriginInTop(const WindowData* w) {
    CPoint origin;
    for (; w && w->parent; w = w->parent) origin = origin + w->rect.TopLeft();
    return origin;
}

CPoint wintree::ScreenOrigin(const WindowData* w) {
    const WindowData* top = w;
    while (top->parent) top = top->parent;
    return top->rect.TopLeft() + OriginInTop(w);
}

// A window with WS_VISIBLE set still counts as hidden when one of its ancestors lacks the flag.
bool wintree::IsShown(const WindowData* w) {
    for (; w; w = w->parent)
        if (!(w->style & WS_VISIBLE)) return false;
    return true;
}

bool wintree::IsEnabledChain(const WindowData* w) {
    for (; w; w = w->parent)
        if (w->style & WS_DISABLED) return false;
    return true;
}

// Cuts the window down by its own region and by the area and region of each ancestor, all moved to
// the top window's coordinates first. A child spanning x 80 to 120 in a top window 100 wide leaves
// 80 to 100. Siblings lying over it are not taken into account.
CRect wintree::VisibleInTop(const WindowData* w) {
    CRect visible(0, 0, w->rect.Width(), w->rect.Height());
    if (w->region) visible = visible & *w->region;
    visible.OffsetRect(OriginInTop(w));
    for (const WindowData* a = w->parent; a; a = a->parent) {
        CRect area(0, 0, a->rect.Width(), a->rect.Height());
        if (a->region) area = area & *a->region;
        area.OffsetRect(OriginInTop(a));
        visible = visible & area;
    }
    if (!IsShown(w)) visible.SetRectEmpty();
    return visible;
}

// Top-level windows from front to back: new ones enter at the start, BringToFront moves one there,
// and ActiveTop searches from there. The pointers are not owned, so DestroyWindow has to erase its
// window from this list.
std::vector<WindowData*>& wintree::TopOrder() {
    static std::vector<WindowData*> order;
    return order;
}

void wintree::BringToFront(WindowData* top) {
    auto& order = TopOrder();
    auto it = std::find(order.begin(), order.end(), top);
    // A window already in front, or not in the list, changes nothing and the backend hears
    // nothing.
    if (it == order.begin() || it == order.end()) return;
    order.erase(it);
    order.insert(order.begin(), top);
    if (TheBackend() && (top->style & WS_VISIBLE)) TheBackend()->WindowShown(top->hwnd, true);
}

// The frontmost window that is visible and enabled. Tooltips are passed over, since they enter the
// list at the front like other top-level windows and would otherwise count as active.
WindowData* wintree::ActiveTop() {
    for (WindowData* top : TopOrder())
        if ((top->style & WS_VISIBLE) && !(top->style & WS_DISABLED) && top->cls != WindowClass::Tooltip)
            return top;
    return nullptr;
}

// `point` is relative to `w`, and each step down makes it relative to the child. Where children
// overlap, the earlier one in the list wins. Statics without SS_NOTIFY and group boxes let the
// point through to the siblings after them.
WindowData* wintree::HitTest(WindowData* w, CPoint point) {
    for (WindowData* c : w->children) {
        if (!(c->style & WS_VISIBLE) || !c->rect.PtInRect(point)) continue;
        CPoint inChild = point - c->rect.TopLeft();
        if (c->region && !c->region->PtInRect(inChild)) continue;
        if (c->cls == WindowClass::Static && !(c->style & SS_NOTIFY)) continue;
        if (c->cls == WindowClass::Button && (c->style & BS_TYPEMASK) == BS_GROUPBOX) continue;
        // A disabled child still covers what lies under it: the parent gets the hit, and later
        // siblings are not tried.
        if (c->style & WS_DISABLED) return w;
        return HitTest(c, inChild);
    }
    return w;
}

LRESULT wintree::Dispatch(WindowData* w, UINT message, WPARAM wParam, LPARAM lParam) {
    // Runs a function carried in lParam. This path reads neither `w` nor the object, and it leaves
    // the dispatch depth alone.
    if (message == WM_HALVEX_INVOKE) {
        (*reinterpret_cast<const std::function<void()>*>(lParam))();
        return 0;
    }
    ++g_dispatchDepth;
    LRESULT result = 0;
    if (CWnd* object = w->object) {
        CurrentMessage frame{object, message, wParam, lParam};
        // Handlers send further messages, so the outer frame is put back afterwards. If OnPaint
        // sets a text, the nested WM_SETTEXT has its own frame, and a later Default() in OnPaint
        // again means WM_PAINT.
        CurrentMessage* saved = g_current;
        g_current = &frame;
        result = object->WindowProc(message, wParam, lParam);
        g_current = saved;
    } else {
        result = ClassProc(w, message, wParam, lParam);
    }
    // Only the outermost call frees destroyed windows. After it returns, `w` itself may be gone,
    // so code that goes on must look the handle up again, as ShowWindow does.
    if (--g_dispatchDepth == 0) Graveyard().clear();
    return result;
}

// The behaviour built into each class, reached through DefWindowProc or straight from Dispatch
// when the window has no object.
LRESULT wintree::ClassProc(WindowData* w, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (w->cls) {
        case WindowClass::Button: return ButtonProc(w, message, wParam, lParam);
        case WindowClass::Static: return StaticProc(w, message, wParam, lParam);
        case WindowClass::Link: return LinkProc(w, message, wParam, lParam);
        case WindowClass::Dialog: return DialogProc(w, message, wParam, lParam);
        case WindowClass::Tooltip: return TooltipProc(w, message, wParam, lParam);
        case WindowClass::Plain: break;
    }
    return PlainProc(w, message, wParam, lParam);
}

namespace {

// Both brushes are made on first use and shared from then on, so callers must not delete them. An
// index other than COLOR_WINDOW gives the face brush.
HBRUSH SysBrush(int index) {
    static HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    static HBRUSH window = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
    return index == COLOR_WINDOW ? window : face;
}

}  // namespace

// The parent may choose the colours of its control: it gets the DC in wParam and the control's
// handle in lParam. When it returns no brush, or there is no parent, PlainProc sets the default
// colours on the DC and supplies the brush.
HBRUSH wintree::AskCtlColor(WindowData* w, UINT message, CDC* dc) {
    LRESULT brush = 0;
    if (w->parent) brush = Dispatch(w->parent, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(w->hwnd));
    if (!brush) brush = PlainProc(w, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(w->hwnd));
    return reinterpret_cast<HBRUSH>(brush);
}

LRESULT wintree::PlainProc(WindowData* w, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SETTEXT:
            // A null lParam clears the text. Otherwise the string is copied, so the sender's
            // buffer is needed only during the call.
            w->text = lParam ? WString(reinterpret_cast<const char16_t*>(lParam)) : WString();
            if (IsTopLevel(w) && TheBackend()) TheBackend()->WindowTitle(w->hwnd, w->text);
            return TRUE;
        case WM_ERASEBKGND: {
            CDC* dc = reinterpret_cast<CDC*>(wParam);
            CRect client(0, 0, w->rect.Width(), w->rect.Height());
            dc->FillRect(&client, SysBrush(w->cls == WindowClass::Dialog ? COLOR_BTNFACE : COLOR_WINDOW));
            return TRUE;
        }
        // Marks the window as painted without drawing anything.
        case WM_PAINT:
            w->invalid.SetRectEmpty();
            return 0;
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC: {
            CDC* dc = reinterpret_cast<CDC*>(wParam);
            dc->SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
            dc->SetBkColor(GetSysColor(COLOR_BTNFACE));
            return reinterpret_cast<LRESULT>(SysBrush(COLOR_BTNFACE));
        }
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX: {
            CDC* dc = reinterpret_cast<CDC*>(wParam);
            dc->SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
            dc->SetBkColor(GetSysColor(COLOR_WINDOW));
            return reinterpret_cast<LRESULT>(SysBrush(COLOR_WINDOW));
        }
        // WM_CLOSE has no case in DispatchToHandler, so a window that wants to refuse closing must
        // catch it before it gets here, for instance in an overridden WindowProc.
        case WM_CLOSE:
            halvex::DestroyWindow(w->hwnd);
            return 0;
        case WM_MOUSEWHEEL:
            // A window that does not scroll hands the wheel to its parent.
            return w->parent ? Dispatch(w->parent, message, wParam, lParam) : 0;
        default:
            return 0;
    }
}

// ---- creation and destruction ------------------------------------------------------------

namespace wintree {

// Builds the window, registers it and only then sends it messages: WM_CREATE, WM_SIZE, and the
// showing if asked for. Returns null when the window system does not start, off the UI thread, for
// a child without a living parent, or when a handler ends the window on the way.
HWND CreateWindowData(DWORD exStyle, WStringView className, WStringView text, DWORD style,
                      const CRect& rect, HWND parent, int id, CWnd* object) {
    if (!InitWindowSystem()) return nullptr;
    if (!IsUiThread()) return nullptr;
    WindowData* parentData = Find(parent);
    const bool child = (style & WS_CHILD) != 0;
    if (child && !parentData) return nullptr;

    auto data = std::make_unique<WindowData>();
    WindowData* w = data.get();
    w->hwnd = reinterpret_cast<HWND>(g_nextHandle);
    g_nextHandle += 0x10;
    w->cls = ClassFromName(className);
    w->className = WString(className);
    w->text = WString(text);
    // Created hidden even if WS_VISIBLE was asked for. ShowWindow at the end must see a change
    // from hidden to shown, or it would return early without showing or painting.
    w->style = style & ~WS_VISIBLE;
    w->exStyle = exStyle;
    w->id = id;
    w->rect = rect;
    if (child) {
        w->parent = parentData;
        parentData->children.push_back(w);
        // The font is taken over once, at creation. A later SetFont on the parent does not reach
        // existing children.
        w->font = parentData->font;
    } else {
        // Without WS_CHILD the given parent becomes the owner, and it is raised to its top-level
        // window: a button passed as parent makes the dialog around it the owner. It is kept as a
        // handle, so it may outlive the window it names.
        w->owner = parentData ? TopLevel(parentData)->hwnd : nullptr;
        ResizeSurface(w);
        TopOrder().insert(TopOrder().begin(), w);
    }
    // A window created without an object gets a plain CWnd of its own, so FromHandle has something
    // to return for it.
    if (!object) {
        w->ownObject = std::make_unique<CWnd>();
        object = w->ownObject.get();
    }
    w->object = object;
    // Set before any message goes out, because OnCreate already uses the handle, and DefWindowProc
    // finds the window through m_hWnd and the table entry made below.
    object->m_hWnd = w->hwnd;
    HWND hwnd = w->hwnd;
    Table().emplace(hwnd, std::move(data));
    RememberWindow(hwnd);
    // The backend hears of top-level windows only; children have neither a surface nor a backend
    // window of their own. A window without WS_THICKFRAME is reported as fixed in size, and a
    // tooltip as one that does not activate.
    if (!child && TheBackend()) {
        TopLevelInfo info;
        info.owner = w->owner;
        info.fixedSize = !(style & WS_THICKFRAME);
        info.activates = w->cls != WindowClass::Tooltip;
        TheBackend()->WindowCreated(hwnd, w->text, rect.left, rect.top, rect.Width(), rect.Height(), info);
    }

    CREATESTRUCTW create{parent, rect.left, rect.top, rect.Width(), rect.Height(), style, exStyle,
                         static_cast<UINT>(id)};
    // An OnCreate that returns -1 cancels the creation. The window is already in the table by
    // then, so it is taken down the regular way.
    if (Dispatch(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        halvex::DestroyWindow(hwnd);
        return nullptr;
    }
    // Handlers may destroy the window while it is being created, so its handle is checked again
    // after each step that runs them.
    if (!Find(hwnd)) return nullptr;
    Dispatch(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(rect.Width(), rect.Height()));
    if (!Find(hwnd)) return nullptr;
    if (style & WS_VISIBLE) CWnd::FromHandle(hwnd)->ShowWindow(SW_SHOW);
    return Find(hwnd) ? hwnd : nullptr;
}

}  // namespace wintree

// Takes a window down in a fixed order: owned windows, hiding, WM_DESTROY, children, then the
// lists and handles. Returns FALSE for an unknown handle and for a window already being destroyed.
BOOL DestroyWindow(HWND window) {
    return OnUi(window, [&]() -> BOOL {
        WindowData* w = Find(window);
        if (!w || w->destroyed) return FALSE;
        // WM_DESTROY handlers may call DestroyWindow on the same handle again. This flag turns
        // that into a FALSE return, so `w` stays in the table until this call removes it.
        w->destroyed = true;
        // Owned top-level windows go first.
        if (IsTopLevel(w)) {
            // The handles are collected first, because each destruction erases an entry from
            // TopOrder and would upset a loop over it.
            std::vector<HWND> owned;
            for (WindowData* t : TopOrder())
                if (t->owner == window) owned.push_back(t->hwnd);
            for (HWND h : owned) halvex::DestroyWindow(h);
        }
        if (w->style & WS_VISIBLE) {
            w->style &= ~WS_VISIBLE;
            if (w->parent) {
                // The rect is relative to the parent, so it names exactly the part of the parent
                // that is uncovered and needs repainting.
                CRect area = w->rect;
                Invalidate(w->parent, &area, true);
            } else if (TheBackend()) {
                TheBackend()->WindowShown(window, false);
            }
        }
        // Sent before the children go, so OnDestroy can still read its controls through their
        // handles.
        Dispatch(w, WM_DESTROY, 0, 0);
        // Copied as handles, since each child erases itself from `children`, and a child's handler
        // may destroy a sibling. A handle that is already gone just returns FALSE.
        std::vector<HWND> children;
        for (WindowData* c : w->children) children.push_back(c->hwnd);
        for (HWND h : children) halvex::DestroyWindow(h);

        ForgetWindow(window);
        if (w->parent) std::erase(w->parent->children, w);
        if (IsTopLevel(w)) {
            std::erase(TopOrder(), w);
            if (TheBackend()) TheBackend()->WindowDestroyed(window);
        }
        // The C++ object lives on and is only detached; afterwards it can be used for a new
        // CreateEx.
        if (w->object && w->object->m_hWnd == window) w->object->m_hWnd = nullptr;
        // With a null m_hWnd, the destructor of `ownObject` returns at once when the WindowData is
        // freed later.
        if (w->ownObject) w->ownObject->m_hWnd = nullptr;
        w->object = nullptr;
        // The region handle and `ownFont` belong to the window. The `font` set through SetFont
        // does not and is left alone.
        if (w->regionHandle) DeleteObject(w->regionHandle);
        if (w->ownFont) DeleteObject(w->ownFont);
        w->regionHandle = nullptr;
        w->ownFont = nullptr;
        auto it = Table().find(window);
        // Leaving the table makes the handle invalid at once, while the memory stays until no
        // Dispatch is on the stack. Outside any dispatch it is freed right below.
        Graveyard().push_back(std::move(it->second));
        Table().erase(it);
        if (g_dispatchDepth == 0) Graveyard().clear();
        return TRUE;
    });
}

BOOL IsWindow(HWND window) {
    return OnUi(window, [&]() -> BOOL { return Find(window) != nullptr; });
}

BOOL EnableWindow(HWND window, BOOL enable) {
    // Calls the object directly on the UI thread. Elsewhere FromHandle gives null, so the lookup
    // is repeated inside OnUi.
    CWnd* w = IsUiThread() ? CWnd::FromHandle(window) : nullptr;
    if (w) return w->EnableWindow(enable);
    return OnUi(window, [&]() -> BOOL {
        CWnd* object = CWnd::FromHandle(window);
        return object ? object->EnableWindow(enable) : FALSE;
    });
}

// Looks at the window's own flag only: a control in a disabled dialog still counts as enabled.
// IsWindowVisible below, in contrast, includes the ancestors.
BOOL IsWindowEnabled(HWND window) {
    return OnUi(window, [&]() -> BOOL {
        WindowData* w = Find(window);
        return w && !(w->style & WS_DISABLED);
    });
}

BOOL IsWindowVisible(HWND window) {
    return OnUi(window, [&]() -> BOOL {
        WindowData* w = Find(window);
        return w && IsShown(w);
    });
}

// For a child this is its parent, for a top-level window its owner, which may be null.
HWND GetParent(HWND window) {
    return OnUi(window, [&]() -> HWND {
        WindowData* w = Find(window);
        if (!w) return nullptr;
        return w->parent ? w->parent->hwnd : w->owner;
    });
}

// Searches direct children only, in the order they were created, so of two with the same id the
// older one is found.
HWND GetDlgItem(HWND dialog, int id) {
    return OnUi(dialog, [&]() -> HWND {
        WindowData* w = Find(dialog);
        if (!w) return nullptr;
        for (WindowData* c : w->children)
            if (c->id == id) return c->hwnd;
        return nullptr;
    });
}

int GetDlgCtrlID(HWND window) {
    return OnUi(window, [&]() -> int {
        WindowData* w = Find(window);
        // An unknown window gives 0, which cannot be told apart from a control whose id is 0.
        return w ? w->id : 0;
    });
}

// Only the two screen sizes are known. Other indices give 0, as does a window system that fails to
// start.
int GetSystemMetrics(int index) {
    if (!InitWindowSystem()) return 0;
    Backend* backend = TheBackend();
    if (index == SM_CXSCREEN) return backend->ScreenWidth();
    if (index == SM_CYSCREEN) return backend->ScreenHeight();
    return 0;
}

// Not owned. The destructor of the window clears it, so it does not point at a deleted object.
CWnd* AfxGetMainWnd() { return g_mainWnd; }
void AfxSetMainWnd(CWnd* window) { g_mainWnd = window; }

// ---- CWnd ----------------------------------------------------------------------------

// The z-order markers SetWindowPos takes (window_geometry.cpp).
const CWnd CWnd::wndTop;
const CWnd CWnd::wndBottom(HWND_BOTTOM);

// Holds a marker value instead of a real window. Real handles start at 0x10000, so HWND_BOTTOM is
// never found in the table and the destructor destroys nothing for it.
CWnd::CWnd(HWND marker) : m_hWnd(marker) {}

CWnd::CWnd() = default;

// An object still attached takes its window with it. To keep the window alive, call
// UnsubclassWindow first.
CWnd::~CWnd() {
    if (g_mainWnd == this) g_mainWnd = nullptr;
    if (!m_hWnd) return;
    HWND window = m_hWnd;
    OnUi(window, [&] {
        // The derived part is gone: the window's messages go to its class procedure.
        if (WindowData* w = Find(window)) {
            if (w->object == this) w->object = nullptr;
            halvex::DestroyWindow(window);
        }
    });
    m_hWnd = nullptr;
}

// Gives null off the UI thread, for an unknown handle, and for a window whose object is being
// destroyed.
CWnd* CWnd::FromHandle(HWND window) {
    WindowData* w = IsUiThread() ? Find(window) : nullptr;
    return w ? w->object : nullptr;
}

BOOL CWnd::CreateEx(DWORD exStyle, WStringView className, WStringView windowName, DWORD style,
                    const RECT& rect, CWnd* parent, UINT id) {
    // An object is bound to one window at a time.
    if (m_hWnd) return FALSE;
    return CreateWindowData(exStyle, className, windowName, style, CRect(rect),
                            parent ? parent->m_hWnd : nullptr, static_cast<int>(id), this) != nullptr;
}

BOOL CWnd::Create(WStringView className, WStringView windowName, DWORD style, const RECT& rect,
                  CWnd* parent, UINT id) {
    return CreateEx(0, className, windowName, style, rect, parent, id);
}

BOOL CWnd::DestroyWindow() { return m_hWnd ? halvex::DestroyWindow(m_hWnd) : FALSE; }

// Binds this object to an existing window, so that its messages go to this object's handlers
// first. It works only while the window has no object or just its built-in one; a second
// subclassing is refused.
BOOL CWnd::SubclassWindow(HWND window) {
    if (m_hWnd || !IsUiThread()) return FALSE;
    WindowData* w = Find(window);
    if (!w) return FALSE;
    if (w->object && w->object != w->ownObject.get()) return FALSE;  // bound already
    // The built-in object is detached but kept, so UnsubclassWindow can put it back.
    if (w->ownObject) w->ownObject->m_hWnd = nullptr;
    w->object = this;
    m_hWnd = window;
    // Called after the binding, so an override can already use m_hWnd.
    PreSubclassWindow();
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
    if (!parent) return FALSE;
    HWND item = halvex::GetDlgItem(parent->m_hWnd, static_cast<int>(id));
    return item ? SubclassWindow(item) : FALSE;
}

// Hands the window back to its built-in object, made now if the window was created with an object
// of the caller's. The window lives on, and its handle is returned; null means this object was not
// bound to it.
HWND CWnd::UnsubclassWindow() {
    HWND window = m_hWnd;
    WindowData* w = Find(window);
    if (!w || w->object != this) return nullptr;
    if (!w->ownObject) w->ownObject = std::make_unique<CWnd>();
    w->object = w->ownObject.get();
    w->ownObject->m_hWnd = window;
    m_hWnd = nullptr;
    return window;
}

// Handlers come first; the class procedure runs only when no handler took the message. Handlers
// that call Default() reach the same class procedure from inside.
LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (DispatchToHandler(message, wParam, lParam, &result)) return result;
    return DefWindowProc(message, wParam, lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    WindowData* w = Find(m_hWnd);
    return w ? ClassProc(w, message, wParam, lParam) : 0;
}

// Repeats the message now being handled, with the parameters it arrived with. Changed arguments
// passed to a base handler therefore have no effect. Outside a message of this very object it does
// nothing and returns 0.
LRESULT CWnd::Default() {
    if (!g_current || g_current->window != this) return 0;
    return DefWindowProc(g_current->message, g_current->wParam, g_current->lParam);
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return halvex::SendMessage(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return halvex::PostMessage(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::OnChildNotify(UINT, WPARAM, LPARAM, LRESULT*) { return FALSE; }

// Unpacks a message into the matching handler. TRUE means handled, with the answer in `*result`;
// FALSE sends the message on to the class procedure.
BOOL CWnd::DispatchToHandler(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // The coordinates are read as signed, so a point left of or above the window stays negative.
    // For messages without a point the value is unused.
    const CPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    const UINT flags = static_cast<UINT>(wParam);
    *result = 0;
    switch (message) {
        case WM_CREATE: *result = OnCreate(reinterpret_cast<LPCREATESTRUCT>(lParam)); return TRUE;
        case WM_DESTROY: OnDestroy(); return TRUE;
        case WM_SIZE: OnSize(flags, static_cast<int>(LOWORD(lParam)), static_cast<int>(HIWORD(lParam))); return TRUE;
        case WM_MOVE: OnMove(point.x, point.y); return TRUE;
        case WM_PAINT: OnPaint(); return TRUE;
        case WM_ERASEBKGND: *result = OnEraseBkgnd(reinterpret_cast<CDC*>(wParam)); return TRUE;
        case WM_DRAWITEM:
            OnDrawItem(static_cast<int>(wParam), reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
            *result = TRUE;
            return TRUE;
        // The third argument is the distance from the first message of this group. With the usual
        // Windows numbers WM_CTLCOLORSTATIC gives 0x138 - 0x132 = 6, which is CTLCOLOR_STATIC.
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC:
            *result = reinterpret_cast<LRESULT>(OnCtlColor(reinterpret_cast<CDC*>(wParam),
                                                           FromHandle(reinterpret_cast<HWND>(lParam)),
                                                           message - WM_CTLCOLORMSGBOX));
            return TRUE;
        case WM_COMMAND: return OnCommand(wParam, lParam);
        case WM_NOTIFY: return OnNotify(wParam, lParam, result);
        case WM_TIMER: OnTimer(wParam); return TRUE;
        case WM_LBUTTONDOWN: OnLButtonDown(flags, point); return TRUE;
        case WM_LBUTTONUP: OnLButtonUp(flags, point); return TRUE;
        case WM_MOUSEMOVE: OnMouseMove(flags, point); return TRUE;
        case WM_MOUSELEAVE: OnMouseLeave(); return TRUE;
        // The distance is signed: without the cast to short, a turn of -120 would arrive as 65416.
        case WM_MOUSEWHEEL:
            *result = OnMouseWheel(LOWORD(wParam), static_cast<short>(HIWORD(wParam)), point);
            return TRUE;
        case WM_VSCROLL:
            OnVScroll(LOWORD(wParam), HIWORD(wParam), FromHandle(reinterpret_cast<HWND>(lParam)));
            return TRUE;
        // The repeat count is fixed at 1 and the flags at 0; lParam is not read for keys.
        case WM_KEYDOWN: OnKeyDown(flags, 1, 0); return TRUE;
        case WM_KEYUP: OnKeyUp(flags, 1, 0); return TRUE;
        case WM_SHOWWINDOW: OnShowWindow(static_cast<BOOL>(wParam), static_cast<UINT>(lParam)); return TRUE;
        default: return FALSE;
    }
}

int CWnd::OnCreate(LPCREATESTRUCT) { return static_cast<int>(Default()); }
void CWnd::OnDestroy() { Default(); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnMove(int, int) { Default(); }
void CWnd::OnPaint() { Default(); }
BOOL CWnd::OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
// The parent receives WM_DRAWITEM but offers it to the control's own object first. The default
// runs only if there is no item, no such control, or the control declines.
void CWnd::OnDrawItem(int, LPDRAWITEMSTRUCT item) {
    if (item) {
        CWnd* control = FromHandle(item->hwndItem);
        LRESULT result = 0;
        if (control && control->OnChildNotify(WM_DRAWITEM, static_cast<WPARAM>(item->CtlID),
                                              reinterpret_cast<LPARAM>(item), &result))
            return;
    }
    Default();
}
HBRUSH CWnd::OnCtlColor(CDC*, CWnd*, UINT) { return reinterpret_cast<HBRUSH>(Default()); }
// FALSE lets the message go on to the class procedure. An override returns TRUE to stop it here.
BOOL CWnd::OnCommand(WPARAM, LPARAM) { return FALSE; }
BOOL CWnd::OnNotify(WPARAM, LPARAM, LRESULT*) { return FALSE; }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnMouseLeave() { Default(); }
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) { return static_cast<BOOL>(Default()); }
void CWnd::OnVScroll(UINT, UINT, CWnd*) { Default(); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }

// ---- tree, texts, styles -------------------------------------------------------------------

CWnd* CWnd::GetParent() const {
    return OnUi(m_hWnd, [&]() -> CWnd* { return FromHandle(halvex::GetParent(m_hWnd)); });
}

// Unlike GetParent, this gives null for a child window, since only top-level windows have `owner`
// set.
CWnd* CWnd::GetOwner() const {
    return OnUi(m_hWnd, [&]() -> CWnd* {
        WindowData* w = Find(m_hWnd);
        return w ? FromHandle(w->owner) : nullptr;
    });
}

CWnd* CWnd::GetDlgItem(int id) const {
    return OnUi(m_hWnd, [&]() -> CWnd* { return FromHandle(halvex::GetDlgItem(m_hWnd, id)); });
}

int CWnd::GetDlgCtrlID() const { return halvex::GetDlgCtrlID(m_hWnd); }

void CWnd::SetDlgCtrlID(int id) {
    OnUi(m_hWnd, [&] {
        if (WindowData* w = Find(m_hWnd)) w->id = id;
    });
}

void CWnd::SetWindowText(WStringView text) {
    // A view need not end in a zero, yet WM_SETTEXT reads up to one, so a terminated copy is sent.
    WString copy(text);
    halvex::SendMessage(m_hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(copy.c_str()));
}

WString CWnd::GetWindowText() const {
    return OnUi(m_hWnd, [&]() -> WString {
        WindowData* w = Find(m_hWnd);
        return w ? w->text : WString();
    });
}

void CWnd::SetDlgItemText(int id, WStringView text) {
    WString copy(text);
    halvex::SendMessage(halvex::GetDlgItem(m_hWnd, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(copy.c_str()));
}

DWORD CWnd::GetStyle() const {
    return OnUi(m_hWnd, [&]() -> DWORD {
        WindowData* w = Find(m_hWnd);
        return w ? (w->style) : 0;
    });
}

DWORD CWnd::GetExStyle() const {
    return OnUi(m_hWnd, [&]() -> DWORD {
        WindowData* w = Find(m_hWnd);
        return w ? w->exStyle : 0;
    });
}

// Removes first and then adds, so a bit named in both ends up set. Returns TRUE only if the style
// changed. Nothing is repainted and no message is sent.
BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT) {
    return OnUi(m_hWnd, [&]() -> BOOL {
        WindowData* w = Find(m_hWnd);
        if (!w) return FALSE;
        DWORD style = (w->style & ~remove) | add;
        if (style == w->style) return FALSE;
        w->style = style;
        return TRUE;
    });
}

// Returns whether the window was disabled before, not whether the call succeeded.
BOOL CWnd::EnableWindow(BOOL enable) {
    return OnUi(m_hWnd, [&]() -> BOOL {
        WindowData* w = Find(m_hWnd);
        if (!w) return FALSE;
        const BOOL wasDisabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
        // Nothing to change. For an enabled window and `enable` = 1 both sides are 0; the `!` also
        // makes any other nonzero value count as true.
        if (wasDisabled == !enable) return wasDisabled;
        if (enable) {
            w->style &= ~WS_DISABLED;
        } else {
            w->style |= WS_DISABLED;
            // Mouse capture held by this window or by something inside it is released, so a
            // disabled window does not keep hold of the mouse.
            if (WindowData* c = Find(halvex::GetCapture())) {
                for (WindowData* a = c; a; a = a->parent)
                    if (a == w) {
                        halvex::ReleaseCapture();
                        break;
                    }
            }
        }
        HWND window = m_hWnd;
        Dispatch(w, WM_ENABLE, enable ? TRUE : FALSE, 0);
        // The WM_ENABLE handler may have destroyed the window, so it is looked up again before
        // repainting.
        if (WindowData* again = Find(window); again && !IsTopLevel(again)) wintree::Invalidate(again, nullptr, true);
        return wasDisabled;
    });
}

BOOL CWnd::IsWindowEnabled() const { return halvex::IsWindowEnabled(m_hWnd); }

// Returns whether the window's own flag was set before. SW_HIDE hides, and any other command
// simply shows.
BOOL CWnd::ShowWindow(int command) {
    return OnUi(m_hWnd, [&]() -> BOOL {
        WindowData* w = Find(m_hWnd);
        if (!w) return FALSE;
        const bool was = (w->style & WS_VISIBLE) != 0;
        const bool show = command != SW_HIDE;
        if (was == show) return was;
        HWND window = m_hWnd;
        if (show) w->style |= WS_VISIBLE;
        else w->style &= ~WS_VISIBLE;
        Dispatch(w, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
        // The handler may have destroyed the window. In that case the old state is still returned.
        w = Find(window);
        if (!w) return was;
        if (IsTopLevel(w)) {
            if (show) {
                BringToFront(w);
                wintree::Invalidate(w, nullptr, true);
            }
            if (TheBackend()) TheBackend()->WindowShown(window, show);
            if (show && TheBackend() && w->surface) MarkChanged(w);
        } else if (show) {
            wintree::Invalidate(w, nullptr, true);
        } else {
            // The hidden child cannot paint itself, so the parent repaints the area it covered.
            CRect area = w->rect;
            wintree::Invalidate(w->parent, &area, true);
        }
        return was;
    });
}

BOOL CWnd::IsWindowVisible() const { return halvex::IsWindowVisible(m_hWnd); }

void CWnd::SetFont(CFont* font, BOOL redraw) { SetFont(font ? static_cast<HFONT>(*font) : nullptr, redraw); }

// Stores the handle without taking ownership, so the font has to exist for as long as the window
// uses it. Children keep their own fonts.
void CWnd::SetFont(HFONT font, BOOL redraw) {
    OnUi(m_hWnd, [&] {
        if (WindowData* w = Find(m_hWnd)) {
            w->font = font;
            if (redraw) wintree::Invalidate(w, nullptr, true);
        }
    });
}

HFONT CWnd::GetFontHandle() const {
    return OnUi(m_hWnd, [&]() -> HFONT {
        WindowData* w = Find(m_hWnd);
        return w ? w->font : nullptr;
    });
}

// Stores the big or the small icon and then sends the backend the whole set, for top-level windows
// only.
void CWnd::SetIcon(int iconId, BOOL big) {
    std::shared_ptr<const IconImage> icon = LoadIconResource(iconId, big != FALSE);
    OnUi(m_hWnd, [&] {
        WindowData* w = Find(m_hWnd);
        if (!w) return;
        (big ? w->bigIcon : w->smallIcon) = std::move(icon);
        if (!IsTopLevel(w) || !TheBackend()) return;
        std::vector<const IconImage*> icons;
        if (w->bigIcon) icons.push_back(w->bigIcon.get());
        // The small icon is added only if its size differs from the big one: two of 32 by 32 send
        // just the big one, while 32 and 16 send both.
        if (w->smallIcon && (!w->bigIcon || w->smallIcon->width != w->bigIcon->width ||
                             w->smallIcon->height != w->bigIcon->height)) {
            icons.push_back(w->smallIcon.get());
        }
        TheBackend()->WindowIcons(w->hwnd, icons);
    });
}

// ---- timers, mouse -----------------------------------------------------------------------

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapseMs, void*) { return halvex::SetTimer(m_hWnd, id, elapseMs); }
BOOL CWnd::KillTimer(UINT_PTR id) { return halvex::KillTimer(m_hWnd, id); }
CWnd* CWnd::SetCapture() { return FromHandle(halvex::SetCapture(m_hWnd)); }
CWnd* CWnd::SetFocus() { return FromHandle(halvex::SetFocus(m_hWnd)); }

// Sets the flag that the tooltip search looks for on its way up from the pointer. It belongs on
// the window that answers TTN_NEEDTEXTW, not on the control that gets the tip.
BOOL CWnd::EnableToolTips(BOOL enable) {
    return OnUi(m_hWnd, [&]() -> BOOL {
        WindowData* w = Find(m_hWnd);
        if (!w) return FALSE;
        w->tooltips = enable != FALSE;
        return TRUE;
    });
}

}  // namespace halvex
