#include "ui/setup_path_dlg.h"

#include <filesystem>
#include <vector>

#include "config/language.h"
#include "config/registry_records.h"
#include "platform/directory.h"
#include "platform/find_file.h"
#include "platform/gui/folder_chooser.h"
#include "platform/path.h"
#include "platform/system_info.h"
#include "res/resource.h"
#include "ui/msg_dlg.h"

namespace halvex {
namespace {

constexpr COLORREF kBackground = RGB(237, 237, 237);
constexpr COLORREF kLines = RGB(210, 210, 210);

// Room for the Windows folder (GetWindowsDirectoryW).
constexpr std::size_t kWindowsFolderCapacity = 2048;

constexpr char16_t kBrowsePrompt[] = u"\u9009\u62E9\u8DEF\u5F84";  // 选择路径

bool IsCutLetter(char16_t c) {
    return c == u'W' || c == u'I' || c == u'N' || c == u'D' || c == u'O' || c == u'S';
}

// The text of a language key; empty when no language texts are loaded.
WString TextOf(WStringView key) {
    const CLanguage* texts = CLanguage::Instance();
    return texts != nullptr ? texts->GetText(key) : WString();
}

// Where our own folder chooser opens: the nearest existing folder of the proposal.
std::string StartFolderFor(WStringView proposal) {
    std::filesystem::path folder = FileSystemPath(proposal);
    std::error_code error;
    while (folder.has_parent_path() && folder != folder.root_path() && !std::filesystem::is_directory(folder, error))
        folder = folder.parent_path();
    return folder.string();
}

bool IsFolder(WStringView path) {
    std::vector<FindData> found;
    return FindFiles(path, found) && found.size() == 1 && found[0].directory;
}

}  // namespace

WString DefaultSetupPath(WStringView windowsFolder, bool adminRights) {
    WString path = ToUpperAscii(CutUnits(windowsFolder, kWindowsFolderCapacity - 1));
    while (!path.empty() && IsCutLetter(path.back())) path.pop_back();
    // No separator is added: the cut leaves the drive root's "\" in place.
    return path + (adminRights ? u"Program Files\\" : u"Halvex\\") + kSetupFolderName;
}

WString SetupPathUnder(WStringView chosenFolder) {
    WString folder(chosenFolder);
    if (!folder.empty() && folder.back() == u'\\') folder.pop_back();
    return folder + u"\\" + kSetupFolderName;
}

CSetupPathDlg::CSetupPathDlg() : CDialog(kSetupPathDlgTemplate, nullptr) {}

void CSetupPathDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_SETUP_PATH, m_stcPath);
    DDX_Control(dx, IDC_SETUP_TITLE, m_stcTitle);
    DDX_Control(dx, IDC_SETUP_CLOSE, m_btnClose);
    DDX_Control(dx, IDC_SETUP_BROWSE, m_btnBrowse);
    DDX_Control(dx, IDOK, m_btnOk);
    DDX_Control(dx, IDCANCEL, m_btnCancel);
    DDX_Control(dx, IDC_SETUP_FRAME, m_stcFrame);
}

BOOL CSetupPathDlg::OnInitDialog() {
    // The base binds the controls first; everything below goes through them.
    CDialog::OnInitDialog();
    m_strPath = DefaultSetupPath(WindowsFolder(), HasAdminRights());
    m_stcPath.SetWindowText(m_strPath);
    // The close glyph at the top right.
    m_btnClose.SetBitmapId(IDB_CLOSE);
    m_btnClose.SetBorder(FALSE);
    CRect client;
    GetClientRect(&client);
    m_btnClose.SetWindowPos(&wndTop, client.right - 25, client.top + 5, 16, 16, 0);
    if (CLanguage::Instance() != nullptr) {
        m_stcFrame.SetWindowText(TextOf(u"setupmsg"));
        m_stcTitle.SetWindowText(TextOf(u"setuptitle"));
        m_btnBrowse.SetWindowText(TextOf(u"browse"));
        m_btnOk.SetWindowText(TextOf(u"ok"));
        m_btnCancel.SetWindowText(TextOf(u"cancel"));
    }
    return TRUE;
}

void CSetupPathDlg::OnPaint() {
    PAINTSTRUCT paint;
    BeginPaint(&paint);
    {
        CClientDC dc(this);
        CPen pen(PS_SOLID, 0, kLines);
        HPEN old = dc.SelectObject(&pen);
        CRect rc;
        GetClientRect(&rc);
        const int l = rc.left + 1;
        const int t = rc.top + 1;
        const int r = rc.right - 1;
        const int b = rc.bottom - 1;
        // The frame.
        dc.MoveTo(l, t);
        dc.LineTo(l, b);
        dc.MoveTo(r, b);
        dc.LineTo(l, b);
        dc.MoveTo(r, b);
        dc.LineTo(r, t);
        dc.MoveTo(r, t);
        dc.LineTo(l, t);
        // The separator under the title.
        dc.MoveTo(l, t + 22);
        dc.LineTo(r, t + 22);
        dc.SelectObject(static_cast<HGDIOBJ>(old));
    }
    EndPaint(&paint);
}

HBRUSH CSetupPathDlg::OnCtlColor(CDC* dc, CWnd* control, UINT ctlColor) {
    return m_bkBrush.OnCtlColor(dc, ctlColor, kBackground, CDialog::OnCtlColor(dc, control, ctlColor));
}

BOOL CSetupPathDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
            case IDC_SETUP_BROWSE:
                OnBnClickedBrowse();
                return TRUE;
            case IDOK:
                OnBnClickedOk();
                return TRUE;
            case IDC_SETUP_CLOSE:
                OnCancel();
                return TRUE;
            default:
                break;
        }
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CSetupPathDlg::OnBnClickedBrowse() {
    const std::optional<WString> chosen = BrowseForFolder(nullptr, kBrowsePrompt, StartFolderFor(m_strPath));
    if (!chosen) return;
    // A root that would not fit the room for it is not taken: the proposal
    // stays as it was, as after a cancel.
    WString path = SetupPathUnder(*chosen);
    if (path.size() >= kSetupRootCapacity) return;
    m_strPath = std::move(path);
    m_stcPath.SetWindowText(m_strPath);
}

bool MakeSetupFolder(WStringView path) {
    // A user's own root gets an access list of its own: one taken from the drive root would
    // let every user change it, and no COM server below it would be registered.
    const int result = HasAdminRights() ? CreateDirectoryTree(path) : CreatePrivateDirectoryTree(path);
    // The shell reports a file of that name as "already exists" too; only a folder
    // that is there counts.
    return result == kErrorSuccess || (result == kErrorAlreadyExists && IsFolder(path));
}

void CSetupPathDlg::OnBnClickedOk() {
    if (MakeSetupFolder(m_strPath)) {
        CDialog::OnOK();
        return;
    }
    // The dialog stays open.
    CMsgDlg message;
    message.SetMessage(TextOf(u"error"), TextOf(u"errormsg6"));
    message.DoModal();
}

}  // namespace halvex
