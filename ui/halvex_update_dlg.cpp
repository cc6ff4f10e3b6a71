#include "ui/halvex_update_dlg.h"

#include "platform/run_log.h"
#include "config/language.h"
#include "config/registry_records.h"
#include "platform/gui/window_tree.h"
#include "res/resource.h"
#include "ui/install_run.h"
#include "ui/msg_dlg.h"

namespace halvex {
namespace {

constexpr COLORREF kBackground = RGB(237, 237, 237);
constexpr COLORREF kGridColour = RGB(210, 210, 210);

constexpr char16_t kDefaultMustTitle[] = u"\u5FC5\u987B\u5B89\u88C5\u548C\u66F4\u65B0\u7684\u63D2\u4EF6";    // 必须安装和更新的插件
constexpr char16_t kDefaultSelectTitle[] = u"\u9009\u62E9\u5B89\u88C5\u548C\u66F4\u65B0\u7684\u63D2\u4EF6";  // 选择安装和更新的插件

constexpr int kTitleBand = 28;   // height of the band the window is dragged by
constexpr int kHeaderHeight = 20;
constexpr int kRowPitch = 34;
constexpr int kRowHeight = 32;

// The language text of `key`; empty without a language table.
WString Text(const char16_t* key) {
    const CLanguage* texts = CLanguage::Instance();
    return texts ? texts->GetText(key) : WString();
}

// A section header strip under `owner`: the language text of `key`, or `fallback`
// when no language table is loaded.
std::unique_ptr<CMiddleDlg> MakeHeaderStrip(CWnd* owner, const char16_t* key, const char16_t* fallback) {
    auto strip = std::make_unique<CMiddleDlg>();
    strip->SetTitle(CLanguage::Instance() ? Text(key) : WString(fallback));
    strip->m_clrBk = kGridColour;
    strip->Create(kMiddleDlgTemplate, owner);
    strip->ShowWindow(SW_SHOW);
    return strip;
}

}  // namespace

CHalvexUpdateDlg::CHalvexUpdateDlg() : CDialog(kHalvexUpdateDlgTemplate, nullptr) {
    m_hBkBrush = CreateSolidBrush(kBackground);
    m_chkSelectAll.m_bTicked = FALSE;
    m_chkSelectAll.m_clrBk = kBackground;
}

CHalvexUpdateDlg::~CHalvexUpdateDlg() {
    // The rows and strips go before the window they are children of.
    DestroyWindow();
    if (m_hBkBrush) DeleteObject(m_hBkBrush);
}

void CHalvexUpdateDlg::SetLaunchParams(bool offline, const WString& downloadBase, const WString& language,
                                       const WString& workDir, const WString& excludeList,
                                       const WString& imSetupArgs) {
    m_launch.offline = offline;
    m_launch.downloadBase = downloadBase;
    m_launch.language = language;
    m_launch.workDir = workDir;
    m_launch.excludeList = excludeList;
    m_launch.imSetupArgs = imSetupArgs;
    OpenRunLog(workDir);
}

void CHalvexUpdateDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_START, m_btnStart);
    DDX_Control(dx, IDCANCEL, m_btnCancel);
    DDX_Control(dx, IDC_TITLE_PICTURE, m_stcPicture);
    DDX_Control(dx, IDC_SELECT_ALL, m_chkSelectAll);
    DDX_Control(dx, IDC_CLOSE, m_btnClose);
    DDX_Control(dx, IDC_MINIMIZE, m_btnMinimize);
    DDX_Control(dx, IDC_SCROLLBAR, m_scrollBar);
    DDX_Control(dx, IDC_TITLE, m_stcTitle);
}

int CHalvexUpdateDlg::OnCreate(LPCREATESTRUCT create) {
    // 1.
    if (CDialog::OnCreate(create) == -1) return -1;
    // 2.
    LoadLanguageTexts(m_launch.language);
    // 3. and 4.
    m_pMustTitle = MakeHeaderStrip(this, u"musttitle", kDefaultMustTitle);
    m_pSelectTitle = MakeHeaderStrip(this, u"selecttitle", kDefaultSelectTitle);
    // 5.
    LoadCatalogue(kCatalogueFileName, m_launch.language, this, m_launch, hasSetupKey, setupPath, mustRows,
                  selectRows);
    return 0;
}

BOOL CHalvexUpdateDlg::OnInitDialog() {
    // 1.
    CDialog::OnInitDialog();
    SetWindowText(kMainWindowText);
    // 2.
    CRegistry::Instance();
    // 3.
    if (!HasAdminRights()) {
        CMsgDlg message;
        message.SetMessage(Text(u"msg9"), Text(u"msg10"));
        message.DoModal();
    }
    // 4.
    SetIcon(IDR_MAINFRAME, TRUE);
    SetIcon(IDR_MAINFRAME, FALSE);
    // 5. Without administrator rights the marker cannot be written; the window still
    // gets its texts and its size below.
    WriteVolatileMarker();
    // 6.
    if (CLanguage::Instance()) {
        m_btnStart.SetWindowText(Text(u"start"));
        m_btnCancel.SetWindowText(Text(u"cancel"));
        m_chkSelectAll.SetWindowText(Text(u"selectall"));
        m_stcTitle.SetWindowText(Text(u"title"));
    }
    // 7.
    const int rows = static_cast<int>(mustRows.size() + selectRows.size());
    if (rows <= kMaxSizedRows) {
        const int height = MainWindowHeight(rows);
        const int x = (GetSystemMetrics(SM_CXSCREEN) - kMainWindowWidth) / 2;
        const int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
        SetWindowPos(&wndTop, x, y, kMainWindowWidth, height, 0);
    }
    // 8.
    return TRUE;
}

void CHalvexUpdateDlg::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    // The first size arrives before the template's controls exist.
    if (!m_btnStart.GetSafeHwnd()) return;
    CRect client;
    GetClientRect(&client);
    const int L = client.left, T = client.top, R = client.right, B = client.bottom;

    m_scrollBar.MoveWindow(0, 0, 0, 0);
    m_chkSelectAll.MoveWindow(L + 11, B - 25, 100, 12);
    m_chkSelectAll.SetBkColor(kBackground);
    m_btnStart.MoveWindow(R - 200, B - 33, 120, 26);
    m_btnCancel.MoveWindow(R - 70, B - 33, 65, 26);
    m_btnClose.MoveWindow(R - 25, T + 5, 16, 16);
    m_btnClose.SetBitmapId(IDB_CLOSE);
    m_btnClose.SetBorder(FALSE);
    m_btnMinimize.MoveWindow(R - 56, T + 5, 16, 16);
    m_btnMinimize.ShowWindow(SW_HIDE);
    m_btnMinimize.SetBitmapId(IDB_MINIMIZE);
    m_btnMinimize.SetBorder(FALSE);
    m_stcPicture.MoveWindow(L + 10, T + 5, 5, 5);
    if (m_bmpTitle.GetSafeHandle() == nullptr) m_bmpTitle.LoadFile(kTitlePictureFile);
    if (m_bmpTitle.GetSafeHandle() != nullptr) m_stcPicture.SetBitmap(m_bmpTitle);
    m_stcTitle.MoveWindow(L + 70, T + 10, 150, 18);
    const int m = static_cast<int>(mustRows.size());
    if (m_pMustTitle) {
        m_pMustTitle->MoveWindow(L + 5, T + kTitleBand, 590, kHeaderHeight);
        m_pMustTitle->SetBkColor(kGridColour);
    }
    if (m_pSelectTitle) {
        m_pSelectTitle->MoveWindow(L + 5, T + 48 + kRowPitch * m, 590, kHeaderHeight);
        m_pSelectTitle->SetBkColor(kGridColour);
    }
    LayoutRows(client);
}

void CHalvexUpdateDlg::LayoutRows(const CRect& client) {
    int y = client.top + 48;
    for (auto& row : mustRows) {
        row->MoveWindow(client.left + 6, y + 1, client.right - 12, kRowHeight);
        row->ShowWindow(SW_SHOW);
        y += kRowPitch;
    }
    y += kHeaderHeight;
    for (auto& row : selectRows) {
        row->MoveWindow(client.left + 6, y + 1, client.right - 12, kRowHeight);
        row->ShowWindow(SW_SHOW);
        y += kRowPitch;
    }
}

void CHalvexUpdateDlg::DrawGrid() {
    CClientDC dc(this);
    CPen pen(PS_SOLID, 1, kGridColour);
    HPEN old = dc.SelectObject(&pen);
    CRect client;
    GetClientRect(&client);
    const int L = client.left, T = client.top, R = client.right, B = client.bottom;
    // 1. The window frame.
    dc.MoveTo(L, T);
    dc.LineTo(L, B);
    dc.MoveTo(R, B - 1);
    dc.LineTo(L, B - 1);
    dc.MoveTo(R - 1, B);
    dc.LineTo(R - 1, T);
    dc.MoveTo(R, T);
    dc.LineTo(L, T);
    // 2. The table.
    const int Y = T + kTitleBand;
    const int m = static_cast<int>(mustRows.size());
    const int s = static_cast<int>(selectRows.size());
    const int bottom = Y + 40 + kRowPitch * (m + s);
    dc.MoveTo(R - 5, Y);
    dc.LineTo(R - 5, bottom);
    dc.MoveTo(L + 5, Y);
    dc.LineTo(L + 5, bottom);
    auto horizontal = [&](int y) {
        dc.MoveTo(L + 5, y);
        dc.LineTo(R - 5, y);
    };
    horizontal(Y);
    for (int k = 0; k <= m; ++k) horizontal(Y + kHeaderHeight + kRowPitch * k);
    for (int j = 0; j <= s; ++j) horizontal(Y + 40 + kRowPitch * m + kRowPitch * j);
    dc.SelectObject(static_cast<HGDIOBJ>(old));
}

void CHalvexUpdateDlg::OnDrawItem(int idCtl, LPDRAWITEMSTRUCT item) {
    DrawGrid();
    CDialog::OnDrawItem(idCtl, item);
}

BOOL CHalvexUpdateDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
        case IDC_START:
            if (hasSetupKey || ChooseSetupPath()) StartRun(true);
            return TRUE;
        case IDC_SELECT_ALL:
            SelectAll();
            return TRUE;
        case IDC_CLOSE:
            OnCancel();
            return TRUE;
        default:
            return CDialog::OnCommand(wParam, lParam);
    }
}

void CHalvexUpdateDlg::SelectAll() {
    const BOOL state = m_chkSelectAll.m_bTicked;
    for (RowList* rows : {&mustRows, &selectRows})
        for (auto& row : *rows)
            if (row->m_chkSelect.m_bEnabled && row->m_chkSelect.m_bTicked != state) row->m_chkSelect.SetTicked(state);
}

bool CHalvexUpdateDlg::InTitleBand(CPoint point) const {
    CRect client;
    GetClientRect(&client);
    return point.x >= client.left && point.x < client.right && point.y >= client.top &&
           point.y < client.top + kTitleBand;
}

void CHalvexUpdateDlg::OnLButtonDown(UINT flags, CPoint point) {
    if (flags == MK_LBUTTON && InTitleBand(point)) m_ptAnchor = point;
    CDialog::OnLButtonDown(flags, point);
}

void CHalvexUpdateDlg::OnMouseMove(UINT flags, CPoint point) {
    if (flags == MK_LBUTTON && InTitleBand(point)) {
        CRect window;
        GetWindowRect(&window);
        MoveWindow(window.left + point.x - m_ptAnchor.x, window.top + point.y - m_ptAnchor.y, window.Width(),
                   window.Height(), TRUE);
    }
    CDialog::OnMouseMove(flags, point);
}

HBRUSH CHalvexUpdateDlg::OnCtlColor(CDC* dc, CWnd* control, UINT ctlColor) {
    HBRUSH brush = CDialog::OnCtlColor(dc, control, ctlColor);
    if (ctlColor == CTLCOLOR_DLG || ctlColor == CTLCOLOR_STATIC) {
        dc->SetBkColor(kBackground);
        return m_hBkBrush;
    }
    return brush;
}

void CHalvexUpdateDlg::OnDestroy() {
    CDialog::OnDestroy();
    m_pMustTitle.reset();
    m_pSelectTitle.reset();
    selectRows.clear();
    mustRows.clear();
    CRegistry::Destroy();
}

}  // namespace halvex
