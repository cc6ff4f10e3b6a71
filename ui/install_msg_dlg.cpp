#include "ui/install_msg_dlg.h"

#include "config/language.h"
#include "engine/window_messages.h"
#include "res/resource.h"
#include "ui/skin_drawing.h"

namespace halvex {
namespace {

constexpr COLORREF kBackground = RGB(237, 237, 237);
constexpr std::size_t kStatusCapacity = 260;
// The texts of "msg13" and "msg14" where the language file has none.
constexpr char16_t kWaitingDefault[] = u"\u6B63\u5728\u7B49\u5F85 %s \u7ED3\u675F\u2026\u2026";  // 正在等待 %s 结束……
constexpr char16_t kStoppingDefault[] = u"\u5B89\u88C5\u5C06\u5728 %s \u7ED3\u675F\u540E\u505C\u6B62\u3002";  // 安装将在 %s 结束后停止。

// The language text of `key`; empty without a language table.
WString Text(const char16_t* key) {
    CLanguage* texts = CLanguage::Instance();
    return texts ? texts->GetText(key) : WString();
}

}  // namespace

CInstallMsgDlg::CInstallMsgDlg() : CDialog(kInstallMsgDlgTemplate, nullptr) {}

void CInstallMsgDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_PROGRESS_TITLE, m_stcTitle);
    DDX_Control(dx, IDC_PROGRESS_STATUS, m_stcStatus);
    DDX_Control(dx, IDCANCEL, m_btnCancel);
    DDX_Control(dx, IDC_PROGRESS_BAR, m_progress);
}

BOOL CInstallMsgDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    return TRUE;
}

void CInstallMsgDlg::Advance() {
    m_nDone += m_nStep;
    m_progress.m_nPos = m_nDone;
    m_progress.Invalidate(TRUE);
}

void CInstallMsgDlg::ShowStatus(const char16_t* key) {
    Advance();
    programWaitedFor_.clear();
    m_stcStatus.SetWindowText(Text(key));
}

void CInstallMsgDlg::ShowProgramStatus(const char16_t* key, const char16_t* fallback) {
    // Language files made before these texts lack them.
    WString text = Text(key);
    if (text.empty()) text = fallback;
    m_stcStatus.SetWindowText(Format(kStatusCapacity, text, programWaitedFor_));
}

LRESULT CInstallMsgDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PROGRESS_PLUGIN: {
            Advance();
            const auto* name = reinterpret_cast<const char16_t*>(wParam);
            m_stcTitle.SetWindowText(Text(u"msg1") + (name ? WString(name) : WString()));
            break;
        }
        case WM_PROGRESS_STATUS_MSG2: ShowStatus(u"msg2"); break;
        case WM_PROGRESS_DOWNLOAD: ShowStatus(u"msg3"); break;
        case WM_PROGRESS_UNCOMPRESS: ShowStatus(u"msg4"); break;
        case WM_PROGRESS_COPY: ShowStatus(u"msg5"); break;
        case WM_PROGRESS_RUN: ShowStatus(u"msg6"); break;
        case WM_PROGRESS_DONE: ShowStatus(u"msg7"); break;
        case WM_PROGRESS_FAILED: break;
        case WM_PROGRESS_WAITING: {
            const auto* name = reinterpret_cast<const char16_t*>(wParam);
            programWaitedFor_ = name ? WString(name) : WString();
            ShowProgramStatus(u"msg13", kWaitingDefault);
            break;
        }
        case WM_PROGRESS_FINISH:
            // The bar shows full for the moment before the dialog closes.
            m_progress.m_nPos = m_progress.m_nMax;
            m_progress.Invalidate(TRUE);
            m_nDone = 0;
            CDialog::OnOK();
            break;
        default: break;
    }
    // Every message, handled or not, goes on to the standard processing.
    return CDialog::WindowProc(message, wParam, lParam);
}

void CInstallMsgDlg::OnOK() {}

void CInstallMsgDlg::OnCancel() {
    // A setup program can run long: the user learns at once what the stop waits for.
    if (!programWaitedFor_.empty())
        ShowProgramStatus(u"msg14", kStoppingDefault);
    // Ask the owner (the main window) to stop the run; the dialog stays open until the
    // run-finished message arrives.
    halvex::SendMessage(halvex::GetParent(m_hWnd), WM_CANCEL_RUN, 0, 0);
}

HBRUSH CInstallMsgDlg::OnCtlColor(CDC* dc, CWnd* control, UINT ctlColor) {
    return m_bkBrush.OnCtlColor(dc, ctlColor, kBackground, CDialog::OnCtlColor(dc, control, ctlColor));
}

void CInstallMsgDlg::OnPaint() {
    CPaintDC dc(this);
    CPen pen(PS_SOLID, 0, RGB(182, 182, 182));
    dc.SelectObject(&pen);
    CRect rc;
    GetClientRect(&rc);
    DrawClientFrame(dc, rc);
}

}  // namespace halvex
