#include "ui/activex_dlg.h"

#include "config/registry_records.h"
#include "engine/window_messages.h"
#include "platform/settings.h"
#include "platform/shell_execute.h"
#include "platform/known_folders.h"
#include "platform/web_browser.h"
#include "res/resource.h"

namespace halvex {
namespace {

constexpr char16_t kMediaPlayerKey[] = u"quicktime";
constexpr char16_t kEnglishLanguage[] = u"en_";

// A change of the row's controls, carried from the install worker to the user-interface
// thread; wParam points to the change.
constexpr UINT WM_ROW_CONTROLS = WM_USER + 200;

}  // namespace

CActivexDlg::CActivexDlg() : CDialog(kActivexDlgTemplate, nullptr) { SetControls(this); }

CActivexDlg::~CActivexDlg() {
    // The window goes first, so no message reaches the row while it is taken apart.
    DestroyWindow();
}

void CActivexDlg::SetBkColor(COLORREF color) {
    m_clrBk = color;
    if (m_hWnd) Invalidate(TRUE);
}

void CActivexDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_ROW_CHECK, m_chkSelect);
    DDX_Control(dx, IDC_ROW_INSTALL, m_btnInstall);
    DDX_Control(dx, IDC_ROW_DESCRIPTION, m_stcDescription);
    DDX_Control(dx, IDC_ROW_LINK, m_lnkMaker);
}

BOOL CActivexDlg::OnInitDialog() {
    // Binds the controls.
    CDialog::OnInitDialog();
    m_chkSelect.SetWindowText(name);
    m_chkSelect.SetBkColor(RGB(255, 255, 255));
    // The check box and the install button with its label.
    ApplyInitialAppearance();
    if (!HasAdminRights() && type == 1) return TRUE;
    // A plug-in from its maker's site shows a link instead of the description.
    if (type == 2) {
        m_stcDescription.ShowWindow(SW_HIDE);
        m_lnkMaker.ShowWindow(SW_SHOW);
        m_lnkMaker.SetWindowText(description);
        m_chkSelect.SetEnable(FALSE, FALSE);
    } else {
        m_stcDescription.ShowWindow(SW_SHOW);
        m_stcDescription.SetWindowText(description);
        m_lnkMaker.ShowWindow(SW_HIDE);
        EnableToolTips(TRUE);
    }
    return TRUE;
}

WString CActivexDlg::ShortenedText(CDC* dc, WStringView text, int limit) {
    for (std::size_t n = kMinCutLength; n <= text.size(); ++n) {
        SIZE extent{};
        dc->GetTextExtentPoint32(text.data(), static_cast<int>(n), &extent);
        if (extent.cx > limit) return WString(text.substr(0, n - 1)) + u"...";
    }
    return WString(text);
}

void CActivexDlg::OnSize(UINT sizeType, int cx, int cy) {
    CDialog::OnSize(sizeType, cx, cy);
    if (!m_chkSelect.m_hWnd) return;  // the first WM_SIZE comes before the controls exist
    CRect client;
    GetClientRect(&client);
    const int w = client.Width();
    if (type == 2) {
        m_btnInstall.ShowWindow(SW_HIDE);
        m_chkSelect.SetEnable(FALSE, FALSE);
    }
    m_chkSelect.SetWindowPos(&wndTop, client.left + 5, client.top + 10, w / 3, 12, 0);
    // The width the description may take: 2w/3, for a description less 100 pixels with
    // the language "en_" and 50 with any other.
    int limit = 2 * w / 3;
    if (type != 2) limit -= language == kEnglishLanguage ? 100 : 50;
    // Measured with the default font of the row window's device context, the wider
    // system font, not the dialog font the static draws with: the cut text has room.
    WString shown = description;
    if (description.size() >= kMinCutLength) {
        CDC* dc = GetDC();
        shown = ShortenedText(dc, description, limit);
        ReleaseDC(dc);
    }
    m_stcDescription.SetWindowPos(&wndTop, client.left + 15 + w / 3, client.top + 10, 2 * w / 3 - 80, 24, 0);
    m_stcDescription.SetWindowText(shown);
    m_lnkMaker.SetWindowText(shown);
    m_lnkMaker.SetWindowPos(&wndTop, client.left + 15 + w / 3, client.top + 10, 2 * w / 3, 24, 0);
    m_btnInstall.SetWindowPos(&wndTop, client.right - 65, client.top + 4, 60, 24, 0);
}

HBRUSH CActivexDlg::OnCtlColor(CDC* dc, CWnd* control, UINT ctlColor) {
    return m_bkBrush.OnCtlColor(dc, ctlColor, m_clrBk, CDialog::OnCtlColor(dc, control, ctlColor));
}

BOOL CActivexDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == IDC_ROW_INSTALL && HIWORD(wParam) == BN_CLICKED) {
        const UINT request = installed && !needsUpdate ? WM_REINSTALL_ROW : WM_INSTALL_ROW;
        if (CWnd* parent = GetParent()) parent->SendMessage(request, reinterpret_cast<WPARAM>(this), 0);
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

BOOL CActivexDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (header->code == TTN_NEEDTEXTW) {
        auto* info = reinterpret_cast<NMTTDISPINFOW*>(lParam);
        std::uintptr_t id = header->idFrom;
        if (info->uFlags & TTF_IDISHWND) id = static_cast<std::uintptr_t>(::halvex::GetDlgCtrlID(reinterpret_cast<HWND>(id)));
        if (id == 0) return CDialog::OnNotify(wParam, lParam, result);
        info->lpszText = description.c_str();
        *result = 0;
        return TRUE;
    }
    if (header->code == NM_CLICK && header->idFrom == IDC_ROW_LINK) {
        OpenMakerPage();
        *result = 0;
        return TRUE;
    }
    return CDialog::OnNotify(wParam, lParam, result);
}

WString CActivexDlg::MakerUrl() const {
    return Utf8ToUtf16(abbreviation == kMediaPlayerKey ? settings::MediaPlayerMakerUrl()
                                                       : settings::DocumentReaderMakerUrl());
}

WString CActivexDlg::BrowserPath() {
    const WString programFiles = GetProgramFilesFolder().value_or(WString());
    return Format(260, u"%s\\Internet Explorer\\iexplore.exe", programFiles);
}

void CActivexDlg::OpenMakerPage() { OpenWebPage(BrowserPath(), MakerUrl()); }

LRESULT CActivexDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_ROW_CONTROLS) {
        (*reinterpret_cast<const std::function<void()>*>(wParam))();
        return 0;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

void CActivexDlg::OnUiThread(const std::function<void()>& change) {
    if (IsUiThread() || !m_hWnd) change();
    else ::halvex::SendMessage(m_hWnd, WM_ROW_CONTROLS, reinterpret_cast<WPARAM>(&change), 0);
}

void CActivexDlg::SetInstallButtonEnabled(bool enabled) {
    OnUiThread([&] { m_btnInstall.EnableWindow(enabled ? TRUE : FALSE); });
}

void CActivexDlg::SetInstallButtonText(WStringView label) {
    OnUiThread([&] { m_btnInstall.SetWindowText(label); });
}

void CActivexDlg::SetCheckBoxEnabled(bool enabled, bool boxDrawn) {
    OnUiThread([&] { m_chkSelect.SetEnable(enabled ? TRUE : FALSE, boxDrawn ? TRUE : FALSE); });
}

void CActivexDlg::SetCheckBoxTicked(bool ticked) {
    OnUiThread([&] { m_chkSelect.SetTicked(ticked ? TRUE : FALSE); });
}

}  // namespace halvex
