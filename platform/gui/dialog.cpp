// Dialogs from templates, modal and modeless, the dialog keys and control binding.
#include "platform/gui/dialog.h"

#include "platform/gui/controls.h"
#include "platform/gui/message_loop.h"
#include "platform/gui/window_tree.h"

namespace halvex {

using namespace wintree;

namespace {

// Borrowed pointer, never deleted here. While it is null, FindDialogTemplate returns nullptr for
// any id, so creating a dialog from an id alone fails.
const ResourceScript* g_templates = nullptr;

// A class name in the template wins over the kind. Kinds without a case of their own become
// Button, so a new kind that is not a button needs a case here.
WStringView ClassOfKind(const DialogControl& control) {
    if (!control.className.empty()) return control.className;
    switch (control.kind) {
        case ControlKind::LText:
        case ControlKind::RText:
        case ControlKind::CText:
        case ControlKind::Icon: return u"Static";
        case ControlKind::EditText: return u"Edit";
        case ControlKind::ComboBox: return u"ComboBox";
        case ControlKind::ListBox: return u"ListBox";
        case ControlKind::ScrollBar: return u"ScrollBar";
        default: return u"Button";
    }
}

// The button type is a number in the masked bits, not a set of flags, so it is compared whole:
// BS_AUTOCHECKBOX is 3 and shares a bit with BS_DEFPUSHBUTTON, which is 1.
bool IsPushButton(const WindowData* w) {
    const DWORD type = w->style & BS_TYPEMASK;
    return w->cls == WindowClass::Button && (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON);
}

// Looks at direct children in list order and returns nullptr when none is a visible, enabled tab
// stop.
WindowData* FirstTabStop(WindowData* dialog) {
    for (WindowData* c : dialog->children)
        if ((c->style & WS_TABSTOP) && (c->style & WS_VISIBLE) && !(c->style & WS_DISABLED)) return c;
    return nullptr;
}

}  // namespace

void SetDialogTemplates(const ResourceScript* script) { g_templates = script; }

const DialogTemplate* FindDialogTemplate(int id) { return g_templates ? g_templates->FindDialog(id) : nullptr; }

// DoDataExchange runs on each UpdateData, in both directions. The m_hWnd test makes the binding
// happen once and turns later passes into no-ops.
void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
    if (control.m_hWnd || !dx || !dx->m_pDlgWnd) return;
    control.SubclassDlgItem(static_cast<UINT>(id), dx->m_pDlgWnd);
}

// Built on the first call and kept for the life of the program, so a dialog may hold a pointer to
// the result. The size is in dialog units.
const DialogTemplate& PlainPopupTemplate() {
    static const DialogTemplate plain = [] {
        DialogTemplate t;
        t.style = WS_POPUP | DS_SETFONT;
        t.cx = 10;
        t.cy = 10;
        t.hasFont = true;
        t.font.pointSize = kDefaultPointSize;
        t.font.faceName = kDefaultFaceName;
        return t;
    }();
    return plain;
}

// ---- the dialog procedure and keys ------------------------------------------------------

LRESULT wintree::DialogProc(WindowData* w, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_ERASEBKGND: {
            CDC* dc = reinterpret_cast<CDC*>(wParam);
            HWND self = w->hwnd;
            // The dialog is asked first, so that its own handler can choose the background brush.
            // A null answer falls back to the default brush from PlainProc.
            auto brush = reinterpret_cast<HBRUSH>(Dispatch(w, WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(self)));
            if (!brush) brush = reinterpret_cast<HBRUSH>(PlainProc(w, WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(self)));
            CRect client(0, 0, w->rect.Width(), w->rect.Height());
            dc->FillRect(&client, brush);
            return TRUE;
        }
        case WM_CLOSE:
            // Closing does not destroy the window. It is turned into a click on Cancel, so a
            // CDialog gets it in OnCancel and an override can keep the dialog open.
            return Dispatch(w, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                            reinterpret_cast<LPARAM>(halvex::GetDlgItem(w->hwnd, IDCANCEL)));
        case WM_INITDIALOG:
            return TRUE;
        default:
            return PlainProc(w, message, wParam, lParam);
    }
}

// Returns true when the key is used up. Enter goes to the focused push button, else to the default
// button, else to IDOK.
bool wintree::DialogKey(WindowData* dialog, UINT key) {
    const HWND self = dialog->hwnd;
    if (key == VK_ESCAPE) {
        Dispatch(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                 reinterpret_cast<LPARAM>(halvex::GetDlgItem(self, IDCANCEL)));
        return true;
    }
    if (key != VK_RETURN) return false;
    WindowData* focus = Find(GetFocus());
    if (focus && focus->parent == dialog && IsPushButton(focus) && !(focus->style & WS_DISABLED)) {
        Dispatch(dialog, WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(focus->id), BN_CLICKED),
                 reinterpret_cast<LPARAM>(focus->hwnd));
        return true;
    }
    // A disabled default button swallows Enter: no command is sent, and IDOK is not tried instead.
    // An id without a control still sends its command.
    if (dialog->defId) {
        HWND button = halvex::GetDlgItem(self, dialog->defId);
        if (!button || halvex::IsWindowEnabled(button))
            Dispatch(dialog, WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(dialog->defId), BN_CLICKED),
                     reinterpret_cast<LPARAM>(button));
        return true;
    }
    Dispatch(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(halvex::GetDlgItem(self, IDOK)));
    return true;
}

// ---- CDialog ---------------------------------------------------------------------------

CDialog::CDialog(UINT templateId, CWnd* parent) : m_nIDTemplate(templateId), m_pParentWnd(parent) {}

// Only the pointer is kept, so the template must live until the window is created. It takes
// precedence over a template id.
CDialog::CDialog(const DialogTemplate* dialogTemplate, CWnd* parent)
    : m_lpDialogTemplate(dialogTemplate), m_pParentWnd(parent) {}

CDialog::~CDialog() = default;

// Builds the window hidden, then the controls, then runs initialisation and sets the focus, and
// shows the window last. parentOrOwner is the parent for a WS_CHILD template and the owner for a
// pop-up. Handlers can destroy the dialog on the way, which is why it is looked up again by
// handle.
BOOL CDialog::CreateFromTemplate(HWND parentOrOwner, bool modal) {
    if (m_hWnd || !InitWindowSystem()) return FALSE;
    const DialogTemplate* t = m_lpDialogTemplate ? m_lpDialogTemplate : FindDialogTemplate(static_cast<int>(m_nIDTemplate));
    if (!t) return FALSE;

    // The font first: its base units turn every dialog unit of the template into pixels.
    HFONT font = nullptr;
    // Tells a font created here from the stock font, which must not be deleted. Until the window
    // records it in w->ownFont, a failure has to delete it here.
    bool ownFont = false;
    if (t->hasFont && t->font.pointSize > 0) {
        WStringView face = t->font.faceName.empty() ? WStringView(kDefaultFaceName) : WStringView(t->font.faceName);
        font = CreatePointFont(t->font.pointSize, face, t->font.weight);
        ownFont = font != nullptr;
    }
    if (!font) font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    m_baseUnits = DialogBaseUnits(font);

    // The dialog window: a child in its parent's client area, a pop-up relative to
    // the owner's client area.
    const PixelBox box = DialogBoxToPixels(t->x, t->y, t->cx, t->cy, m_baseUnits.cx, m_baseUnits.cy);
    const bool child = (t->style & WS_CHILD) != 0;
    CPoint at(box.x, box.y);
    if (!child && parentOrOwner) {
        if (WindowData* owner = Find(parentOrOwner)) at = at + ScreenOrigin(owner);
    }
    CRect rect(at, CSize(box.cx, box.cy));
    // WS_VISIBLE is held back so that the dialog does not appear before its controls exist and
    // initialisation has run.
    HWND window = CreateWindowData(t->exStyle, u"#32770", t->caption, t->style & ~WS_VISIBLE, rect,
                                   parentOrOwner, 0, this);
    if (!window) {
        if (ownFont) DeleteObject(font);
        return FALSE;
    }
    WindowData* w = Find(window);
    w->font = font;
    if (ownFont) w->ownFont = font;

    // The controls in template order, which is also their tab order.
    for (const DialogControl& control : t->controls) {
        const PixelBox c = DialogBoxToPixels(control.x, control.y, control.cx, control.cy, m_baseUnits.cx, m_baseUnits.cy);
        HWND item = CreateWindowData(control.exStyle, ClassOfKind(control), control.text,
                                     (control.style | WS_CHILD) & ~WS_POPUP, CRect(CPoint(c.x, c.y), CSize(c.cx, c.cy)),
                                     window, control.id, nullptr);
        // If the dialog has gone, w is dangling, so this test must come before w is used below. A
        // control that merely failed to be created is skipped.
        if (!Find(window)) return FALSE;
        if (WindowData* d = Find(item)) {
            d->font = font;
            // The first default push button in template order wins; later ones leave defId alone.
            if (w->defId == 0 && d->cls == WindowClass::Button && (d->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
                w->defId = d->id;
        }
    }

    // DS_CENTER: on the screen.
    if (!child && (t->style & DS_CENTER)) CenterWindow(nullptr);
    // Taken after DS_CENTER and before initialisation, so the comparison further down sees only
    // moves made by initialisation.
    CRect before;
    GetWindowRect(&before);

    // WM_INITDIALOG with the control that gets the focus; TRUE gives it that control,
    // as Windows does, even when initialisation has changed the tab order since. FALSE
    // leaves the focus where initialisation put it.
    WindowData* first = FirstTabStop(w);
    const HWND focusControl = first ? first->hwnd : nullptr;
    // For a CDialog this reaches OnInitDialog through WindowProc. The handler may destroy the
    // window, so w is fetched again before use.
    LRESULT focusDefault = Dispatch(w, WM_INITDIALOG, reinterpret_cast<WPARAM>(focusControl), 0);
    w = Find(window);
    if (!w) return FALSE;
    if (focusDefault) {
        WindowData* f = Find(focusControl);
        // The control chosen earlier is dropped if it has since been destroyed, moved to another
        // parent, disabled or hidden; the search then starts afresh.
        if (!f || f->parent != w || (f->style & WS_DISABLED) || !(f->style & WS_VISIBLE)) f = FirstTabStop(w);
        if (f) halvex::SetFocus(f->hwnd);
    }

    // Centring over the owner, as the class library does for a hidden pop-up that
    // initialisation did not move and whose owner is disabled (or missing).
    if (!child && !(t->style & WS_VISIBLE) && !(w->style & WS_VISIBLE)) {
        CRect after;
        GetWindowRect(&after);
        WindowData* owner = Find(w->owner);
        // Only the top-left corner counts: a dialog resized in place is still centred, while one
        // moved from (120, 230) to (0, 0) stays there. DoModal disables the owner beforehand, so
        // its dialogs pass the owner test.
        if (after.TopLeft() == before.TopLeft() && (!owner || (owner->style & WS_DISABLED))) CenterWindow(nullptr);
    }
    // A modeless dialog without WS_VISIBLE stays hidden until the program shows it. A modal one is
    // shown regardless, unless initialisation has already ended it.
    if ((t->style & WS_VISIBLE) || (modal && !m_bEnded)) ShowWindow(SW_SHOW);
    return TRUE;
}

// Returns the value given to EndDialog, or -1 when the dialog could not be created or its window
// was destroyed without EndDialog.
int CDialog::DoModal() {
    if (!InitWindowSystem() || m_hWnd) return -1;
    // The owner: the parent's top-level window, else the active one.
    HWND owner = nullptr;
    if (m_pParentWnd && m_pParentWnd->m_hWnd) {
        if (WindowData* p = Find(m_pParentWnd->m_hWnd)) owner = TopLevel(p)->hwnd;
    } else if (WindowData* active = ActiveTop()) {
        owner = active->hwnd;
    } else if (CWnd* main = AfxGetMainWnd(); main && main != this && main->m_hWnd) {
        owner = main->m_hWnd;
    }
    // Remembers whether this call is the one that disables the owner. An owner that was already
    // disabled, say by an outer modal dialog, is left disabled afterwards.
    const bool enableOwner = owner && halvex::IsWindowEnabled(owner);
    if (enableOwner) halvex::EnableWindow(owner, FALSE);

    // Reset before creation, because OnInitDialog may already call EndDialog; the loop condition
    // is then true from the start.
    m_bEnded = false;
    m_nModalResult = -1;
    m_bInModal = true;
    if (CreateFromTemplate(owner, true)) {
        // The loop tests a copy of the handle, so it also ends when the window is destroyed and
        // m_hWnd no longer names it.
        HWND self = m_hWnd;
        RunMessageLoop([&] { return m_bEnded || !halvex::IsWindow(self); });
    }
    m_bInModal = false;
    if (enableOwner) halvex::EnableWindow(owner, TRUE);
    DestroyWindow();
    // The owner is the active window again, with the focus where it was.
    if (WindowData* o = Find(owner)) {
        BringToFront(o);
        // The control that had the focus may have been destroyed while the dialog ran, hence the
        // lookup.
        if (Find(o->focus)) halvex::SetFocus(o->focus);
    }
    return m_nModalResult;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
    m_nIDTemplate = templateId;
    m_pParentWnd = parent;
    // An unknown id passes nullptr on; CreateFromTemplate then retries by m_nIDTemplate, finds
    // nothing and returns FALSE.
    return CreateIndirect(FindDialogTemplate(static_cast<int>(templateId)), parent);
}

// Returns without running a message loop. Unlike DoModal, it passes the parent's own handle rather
// than its top-level window, since a WS_CHILD template needs the real parent.
BOOL CDialog::CreateIndirect(const DialogTemplate* dialogTemplate, CWnd* parent) {
    m_lpDialogTemplate = dialogTemplate;
    m_pParentWnd = parent;
    HWND owner = nullptr;
    if (parent && parent->m_hWnd) owner = parent->m_hWnd;
    else if (CWnd* main = AfxGetMainWnd(); main && main->m_hWnd) owner = main->m_hWnd;
    return CreateFromTemplate(owner, false);
}

// Records the result and hides a modal dialog; DoModal destroys the window after its loop ends. A
// modeless dialog is neither hidden nor destroyed here.
void CDialog::EndDialog(int result) {
    OnUi(m_hWnd, [&] {
        m_nModalResult = result;
        m_bEnded = true;
        if (m_bInModal && m_hWnd) ShowWindow(SW_HIDE);
    });
    // From another thread, the empty message wakes the loop so that it tests m_bEnded again.
    if (!IsUiThread()) PostMessage(WM_NULL);
}

// The exchange here is what first binds the controls named in DoDataExchange, so an override
// should call this before using them. The result decides who sets the focus, see
// CreateFromTemplate.
BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    return TRUE;
}

// Needs the base units that CreateFromTemplate takes from the dialog font, so it is meaningful
// only once creation has got that far.
void CDialog::MapDialogRect(LPRECT rect) const {
    rect->left = DialogUnitsToPixelsX(rect->left, m_baseUnits.cx);
    rect->right = DialogUnitsToPixelsX(rect->right, m_baseUnits.cx);
    rect->top = DialogUnitsToPixelsY(rect->top, m_baseUnits.cy);
    rect->bottom = DialogUnitsToPixelsY(rect->bottom, m_baseUnits.cy);
}

// Handled ahead of CWnd so that the result of OnInitDialog goes back unchanged to
// CreateFromTemplate.
LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) return OnInitDialog();
    return CWnd::WindowProc(message, wParam, lParam);
}

// Buttons, Enter, Escape and WM_CLOSE meet here. Escape, for instance, arrives as wParam
// 0x00000002: the high word 0 is BN_CLICKED and the low word 2 is IDCANCEL, so OnCancel runs even
// when the dialog has no Cancel button.
BOOL CDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == BN_CLICKED) {
        if (LOWORD(wParam) == IDOK) {
            OnOK();
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            OnCancel();
            return TRUE;
        }
    }
    return CWnd::OnCommand(wParam, lParam);
}

}  // namespace halvex
