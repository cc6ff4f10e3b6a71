// Dialogs made from templates (platform/gui/resource_script.h): the template's size and
// positions are dialog units, turned into pixels by the base units of the template's
// font (platform/gui/dialog_units.h); the controls are made in template order, which is
// their z-order and tab order.
//
// Modal: DoModal disables the owner (the parent's top-level window, or else the active
// top-level window), makes the dialog, sends WM_INITDIALOG, centres it over the owner
// when it is a hidden pop-up that OnInitDialog did not move (the screen when there is no
// visible owner; DS_CENTER centres it on the screen), shows it and runs the message loop
// until EndDialog; then enables the owner again and destroys the window. Create makes a
// modeless dialog, a child dialog too.
//
// Focus: WM_INITDIALOG gets the first tab stop in wParam; when it returns TRUE that
// control gets the focus (as Windows does, whatever initialisation did to the tab order).
//
// Keys: Enter clicks the focused push button, else the default button of the template
// (DEFPUSHBUTTON) unless it is disabled, else sends IDOK; Escape sends IDCANCEL; Tab and
// Shift+Tab move through the WS_TABSTOP controls, the arrow keys through a WS_GROUP
// group. A close request (WM_CLOSE) is IDCANCEL. OnOK and OnCancel end the dialog with
// IDOK and IDCANCEL.
//
// Binding: DoDataExchange calls DDX_Control(pDX, id, member) for each control object;
// that subclasses the control window the template made, so the object gets its messages
// and, for owner-drawn buttons, draws it.
#pragma once

#include "platform/gui/dialog_units.h"
#include "platform/gui/resource_script.h"
#include "platform/gui/window.h"

namespace halvex {

// The templates CDialog(id) is made from (not owned; it must outlive the dialogs).
void SetDialogTemplates(const ResourceScript* script);
const DialogTemplate* FindDialogTemplate(int id);
// A plain pop-up template in the default font, for dialogs that lay out their own
// controls in code (the message box, the folder chooser).
const DialogTemplate& PlainPopupTemplate();

class CDataExchange {
public:
    CDataExchange(CWnd* dialog, BOOL saveAndValidate)
        : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}
    CWnd* m_pDlgWnd;
    BOOL m_bSaveAndValidate;
};

// Binds the control `id` of the dialog to `control` (once; later calls do nothing).
void DDX_Control(CDataExchange* dx, int id, CWnd& control);

class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    explicit CDialog(const DialogTemplate* dialogTemplate, CWnd* parent = nullptr);
    ~CDialog() override;

    // IDOK, IDCANCEL or the value given to EndDialog; -1 when the dialog could not be made.
    virtual int DoModal();
    // A modeless dialog (shown when its template says WS_VISIBLE).
    BOOL Create(UINT templateId, CWnd* parent = nullptr);
    BOOL CreateIndirect(const DialogTemplate* dialogTemplate, CWnd* parent = nullptr);
    void EndDialog(int result);

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    BOOL UpdateData(BOOL saveAndValidate = TRUE);

    // Dialog units of this dialog's font to pixels.
    void MapDialogRect(LPRECT rect) const;
    CSize GetBaseUnits() const { return m_baseUnits; }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    virtual void DoDataExchange(CDataExchange*) {}
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    UINT m_nIDTemplate = 0;
    const DialogTemplate* m_lpDialogTemplate = nullptr;
    CWnd* m_pParentWnd = nullptr;

private:
    BOOL CreateFromTemplate(HWND parentOrOwner, bool modal);

    CSize m_baseUnits;
    int m_nModalResult = -1;
    bool m_bInModal = false;
    bool m_bEnded = false;
};

}  // namespace halvex
