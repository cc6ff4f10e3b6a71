#include "ui/middle_dlg.h"

#include "res/resource.h"

namespace halvex {

CMiddleDlg::CMiddleDlg() : CDialog(kMiddleDlgTemplate, nullptr) {}

void CMiddleDlg::SetTitle(WStringView title) {
    m_strTitle = WString(title);
    if (m_stcTitle.GetSafeHwnd()) m_stcTitle.SetWindowText(m_strTitle);
}

void CMiddleDlg::SetBkColor(COLORREF color) {
    m_clrBk = color;
    if (GetSafeHwnd()) RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void CMiddleDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_MIDDLE_TITLE, m_stcTitle);
}

BOOL CMiddleDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    if (m_stcTitle.GetSafeHwnd()) m_stcTitle.SetWindowText(m_strTitle);
    return TRUE;
}

void CMiddleDlg::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    if (m_stcTitle.GetSafeHwnd()) {
        CRect client;
        GetClientRect(&client);
        m_stcTitle.SetWindowPos(&wndTop, client.left + 5, client.top + 4, 1000, 16, 0);
    }
}

HBRUSH CMiddleDlg::OnCtlColor(CDC* dc, CWnd* control, UINT ctlColor) {
    return m_bkBrush.OnCtlColor(dc, ctlColor, m_clrBk, CDialog::OnCtlColor(dc, control, ctlColor));
}

void CMiddleDlg::OnPaint() {
    // Nothing beyond the background and the title.
    CPaintDC dc(this);
}

}  // namespace halvex
