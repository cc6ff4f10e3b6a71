#include "ui/msg_dlg.h"

#include "config/language.h"
#include "config/show_error.h"
#include "res/resource.h"
#include "ui/skin_drawing.h"

namespace halvex {
namespace {

constexpr COLORREF kBackground = RGB(237, 237, 237);
constexpr COLORREF kLines = RGB(182, 182, 182);

}  // namespace

CMsgDlg::CMsgDlg() : CDialog(kMsgDlgTemplate, nullptr) {}

void CMsgDlg::SetMessage(WStringView header, WStringView body) {
    m_strHeader = WString(header);
    m_strBody = WString(body);
}

void CMsgDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_MSG_OK, m_btnOk3);
    DDX_Control(dx, IDC_MSG_BODY, m_stcBody);
    DDX_Control(dx, IDOK, m_btnOk);
    DDX_Control(dx, IDCANCEL, m_btnCancel);
    DDX_Control(dx, IDC_MSG_HEADER, m_stcHeader);
}

BOOL CMsgDlg::OnInitDialog() {
    // The base binds the controls first; everything below goes through them.
    CDialog::OnInitDialog();
    m_stcHeader.SetWindowText(m_strHeader);
    m_stcBody.SetWindowText(m_strBody);
    // The template's OK and Cancel stay hidden: the box has the one button 3 only.
    m_btnOk.ShowWindow(SW_HIDE);
    m_btnCancel.ShowWindow(SW_HIDE);
    // Button captions from the language texts, when there are any.
    if (CLanguage* texts = CLanguage::Instance()) {
        m_btnOk.SetWindowText(texts->GetText(u"ok"));
        m_btnOk3.SetWindowText(texts->GetText(u"ok"));
        m_btnCancel.SetWindowText(texts->GetText(u"cancel"));
    }
    // Focus to the first control that takes it.
    return TRUE;
}

HBRUSH CMsgDlg::OnCtlColor(CDC* dc, CWnd* control, UINT ctlColor) {
    return m_bkBrush.OnCtlColor(dc, ctlColor, kBackground, CDialog::OnCtlColor(dc, control, ctlColor));
}

void CMsgDlg::OnPaint() {
    CPaintDC dc(this);
    CPen pen(PS_SOLID, 0, kLines);
    dc.SelectObject(&pen);
    CRect rc;
    GetClientRect(&rc);

    DrawClientFrame(dc, rc);

    // The inner box below the 28-pixel header band.
    dc.MoveTo(rc.right - 5, rc.top + 28);
    dc.LineTo(rc.right - 5, rc.bottom - 5);
    dc.MoveTo(rc.left + 5, rc.top + 28);
    dc.LineTo(rc.left + 5, rc.bottom - 5);
    dc.MoveTo(rc.left + 5, rc.top + 28);
    dc.LineTo(rc.right - 5, rc.top + 28);
    dc.MoveTo(rc.left + 5, rc.bottom - 5);
    dc.LineTo(rc.right - 5, rc.bottom - 5);
}

BOOL CMsgDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == IDC_MSG_OK && HIWORD(wParam) == BN_CLICKED) {
        OnOK();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

void ShowErrorInMsgDlg(WStringView key) {
    WString header;
    WString body;
    if (CLanguage* texts = CLanguage::Instance()) {
        header = texts->GetText(u"error");
        body = texts->GetText(key);
    } else {
        header = WString(key);
        body = kNoLanguageErrorBody;
    }
    CMsgDlg dialog;
    dialog.SetMessage(header, body);
    dialog.DoModal();
}

void InstallShowError() { SetShowErrorHandler(&ShowErrorInMsgDlg); }

}  // namespace halvex
