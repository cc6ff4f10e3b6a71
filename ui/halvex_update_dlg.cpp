#include "ui/halvex_update_dlg.h"

#include <algorithm>

#include "platform/run_log.h"
#include "config/language.h"
#include "config/registry_records.h"
#include "platform/gui/window_tree.h"
#include "res/resource.h"
#include "ui/install_run.h"
#include "ui/msg_dlg.h"
#include "ui/skin_drawing.h"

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
// The table's height at the most rows the window grows to: both headers and 12 rows.
constexpr int kTableHeight = 2 * kHeaderHeight + kRowPitch * kMaxSizedRows;
// Rows one notch of the wheel scrolls, as Windows' default of three lines.
constexpr int kWheelRows = 3;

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
    m_chkSelectAll.m_bTicked = FALSE;
    m_chkSelectAll.m_clrBk = kBackground;
}

CHalvexUpdateDlg::~CHalvexUpdateDlg() {
    // The rows and strips go before the window they are children of.
    DestroyWindow();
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
    if (CDialog::OnCreate(create) == -1) return -1;
    // The language texts first: the header strips and the rows take their texts from them.
    LoadLanguageTexts(m_launch.language);
    m_pMustTitle = MakeHeaderStrip(this, u"musttitle", kDefaultMustTitle);
    m_pSelectTitle = MakeHeaderStrip(this, u"selecttitle", kDefaultSelectTitle);
    LoadCatalogue(kCatalogueFileName, m_launch.language, this, m_launch, hasSetupKey, setupPath, mustRows,
                  selectRows);
    return 0;
}

BOOL CHalvexUpdateDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(kMainWindowText);
    SetDisplayLostHandler([this] { OnDisplayLost(); });
    // The registry object is made on this thread at the latest, before an install worker
    // can ask for it: making it is not safe from two threads at once.
    CRegistry::Instance();
    if (!HasAdminRights()) {
        CMsgDlg message;
        message.SetMessage(Text(u"msg9"), Text(u"msg10"));
        message.DoModal();
    }
    SetIcon(IDR_MAINFRAME, TRUE);
    SetIcon(IDR_MAINFRAME, FALSE);
    // Without administrator rights the marker cannot be written; the window still
    // gets its texts and its size below.
    WriteVolatileMarker();
    if (CLanguage::Instance()) {
        m_btnStart.SetWindowText(Text(u"start"));
        m_btnCancel.SetWindowText(Text(u"cancel"));
        m_chkSelectAll.SetWindowText(Text(u"selectall"));
        m_stcTitle.SetWindowText(Text(u"title"));
    }
    // With more than 12 rows the window stops growing at 12 and the rows scroll.
    const int rows = std::min(RowCount(), kMaxSizedRows);
    const int height = MainWindowHeight(rows);
    const int x = (GetSystemMetrics(SM_CXSCREEN) - kMainWindowWidth) / 2;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    SetWindowPos(&wndTop, x, y, kMainWindowWidth, height, 0);
    if (RowsScroll()) {
        // A static passes the mouse on unless it asks for it.
        m_scrollBar.ModifyStyle(0, SS_NOTIFY);
        ScrollRowsTo(0);
    }
    return TRUE;
}

void CHalvexUpdateDlg::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    // The first size arrives before the template's controls exist.
    if (!m_btnStart.GetSafeHwnd()) return;
    CRect client;
    GetClientRect(&client);
    const int L = client.left, T = client.top, R = client.right, B = client.bottom;

    if (RowsScroll()) {
        m_scrollBar.MoveWindow(R - 5 - kScrollBarWidth, T + kTitleBand + 1, kScrollBarWidth, kTableHeight - 1);
    } else {
        m_scrollBar.MoveWindow(0, 0, 0, 0);
    }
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
    LayoutTable(client);
}

void CHalvexUpdateDlg::LayoutTable(const CRect& client) {
    const int L = client.left, T = client.top;
    const int m = static_cast<int>(mustRows.size());
    const int stripWidth = RowsScroll() ? 590 - kScrollBarWidth : 590;
    if (m_pMustTitle) {
        PlaceInTable(*m_pMustTitle, L + 5, T + kTitleBand, stripWidth, kHeaderHeight, client);
        m_pMustTitle->SetBkColor(kGridColour);
    }
    if (m_pSelectTitle) {
        PlaceInTable(*m_pSelectTitle, L + 5, T + 48 + kRowPitch * m, stripWidth, kHeaderHeight, client);
        m_pSelectTitle->SetBkColor(kGridColour);
    }
    LayoutRows(client);
}

void CHalvexUpdateDlg::LayoutRows(const CRect& client) {
    const int width = RowsScroll() ? client.right - 12 - kScrollBarWidth : client.right - 12;
    int y = client.top + 48;
    for (auto& row : mustRows) {
        PlaceInTable(*row, client.left + 6, y + 1, width, kRowHeight, client);
        y += kRowPitch;
    }
    y += kHeaderHeight;
    for (auto& row : selectRows) {
        PlaceInTable(*row, client.left + 6, y + 1, width, kRowHeight, client);
        y += kRowPitch;
    }
}

void CHalvexUpdateDlg::PlaceInTable(CWnd& child, int x, int y, int cx, int cy, const CRect& client) {
    const bool header = &child == m_pMustTitle.get() || &child == m_pSelectTitle.get();
    if (!RowsScroll()) {
        // Up to 12 rows everything stands where it is, the header strips already shown.
        child.MoveWindow(x, y, cx, cy);
        if (!header) child.ShowWindow(SW_SHOW);
        return;
    }
    y -= kRowPitch * m_nFirstRow;
    child.MoveWindow(x, y, cx, cy);
    const int top = client.top + kTitleBand;
    const int bottom = top + kTableHeight;
    const int visibleTop = std::max(y, top);
    const int visibleBottom = std::min(y + cy, bottom);
    if (visibleTop >= visibleBottom) {
        child.ShowWindow(SW_HIDE);
        return;
    }
    // The cut in the child's own coordinates; none when it shows whole.
    if (visibleTop == y && visibleBottom == y + cy) child.SetWindowRgn(nullptr, TRUE);
    else child.SetWindowRgn(CreateRectRgn(0, visibleTop - y, cx, visibleBottom - y), TRUE);
    child.ShowWindow(SW_SHOW);
}

void CHalvexUpdateDlg::ScrollRowsTo(int firstRow) {
    const int last = RowCount() - kMaxSizedRows;
    m_nFirstRow = std::clamp(firstRow, 0, std::max(last, 0));
    m_scrollBar.SetScrollState(RowCount(), static_cast<unsigned>(kMaxSizedRows), m_nFirstRow);
    CRect client;
    GetClientRect(&client);
    LayoutTable(client);
    // The grid lines move with the rows: the table is painted again.
    CRect table(client.left, client.top + kTitleBand, client.right, client.top + kTitleBand + kTableHeight + 1);
    InvalidateRect(&table, TRUE);
}

void CHalvexUpdateDlg::OnVScroll(UINT code, UINT pos, CWnd* scrollBar) {
    if (!RowsScroll()) {
        CDialog::OnVScroll(code, pos, scrollBar);
        return;
    }
    switch (code) {
        case SB_LINEUP: ScrollRowsTo(m_nFirstRow - 1); break;
        case SB_LINEDOWN: ScrollRowsTo(m_nFirstRow + 1); break;
        case SB_PAGEUP: ScrollRowsTo(m_nFirstRow - kMaxSizedRows); break;
        case SB_PAGEDOWN: ScrollRowsTo(m_nFirstRow + kMaxSizedRows); break;
        case SB_THUMBTRACK: ScrollRowsTo(m_scrollBar.m_nPos); break;  // the drag has moved it
        default: break;
    }
}

BOOL CHalvexUpdateDlg::OnMouseWheel(UINT flags, short zDelta, CPoint point) {
    if (!RowsScroll()) return CDialog::OnMouseWheel(flags, zDelta, point);
    ScrollRowsTo(m_nFirstRow - zDelta * kWheelRows / WHEEL_DELTA);
    return TRUE;
}

BOOL CHalvexUpdateDlg::PreTranslateMessage(MSG* msg) {
    if (msg->message != WM_KEYDOWN || !RowsScroll()) return CDialog::PreTranslateMessage(msg);
    switch (msg->wParam) {
        case VK_UP: ScrollRowsTo(m_nFirstRow - 1); return TRUE;
        case VK_DOWN: ScrollRowsTo(m_nFirstRow + 1); return TRUE;
        case VK_PRIOR: ScrollRowsTo(m_nFirstRow - kMaxSizedRows); return TRUE;
        case VK_NEXT: ScrollRowsTo(m_nFirstRow + kMaxSizedRows); return TRUE;
        case VK_HOME: ScrollRowsTo(0); return TRUE;
        case VK_END: ScrollRowsTo(RowCount()); return TRUE;
        default: return CDialog::PreTranslateMessage(msg);
    }
}

void CHalvexUpdateDlg::DrawGrid() {
    CClientDC dc(this);
    CPen pen(PS_SOLID, 1, kGridColour);
    HPEN old = dc.SelectObject(&pen);
    CRect client;
    GetClientRect(&client);
    const int L = client.left, T = client.top, R = client.right;
    DrawClientFrame(dc, client);
    // The table. When the rows scroll, its lines move with them and only those within
    // the visible band are drawn, which the table's top and bottom lines close.
    const int Y = T + kTitleBand;
    const int m = static_cast<int>(mustRows.size());
    const int s = static_cast<int>(selectRows.size());
    const bool scrolls = RowsScroll();
    const int shift = scrolls ? kRowPitch * m_nFirstRow : 0;
    const int bottom = scrolls ? Y + kTableHeight : Y + 40 + kRowPitch * (m + s);
    dc.MoveTo(R - 5, Y);
    dc.LineTo(R - 5, bottom);
    dc.MoveTo(L + 5, Y);
    dc.LineTo(L + 5, bottom);
    auto horizontal = [&](int y) {
        y -= shift;
        if (y < Y || y > bottom) return;
        dc.MoveTo(L + 5, y);
        dc.LineTo(R - 5, y);
    };
    horizontal(Y + shift);
    for (int k = 0; k <= m; ++k) horizontal(Y + kHeaderHeight + kRowPitch * k);
    for (int j = 0; j <= s; ++j) horizontal(Y + 40 + kRowPitch * m + kRowPitch * j);
    if (scrolls) horizontal(bottom + shift);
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
    return m_bkBrush.OnCtlColor(dc, ctlColor, kBackground, CDialog::OnCtlColor(dc, control, ctlColor));
}

void CHalvexUpdateDlg::OnDestroy() {
    SetDisplayLostHandler(nullptr);
    CDialog::OnDestroy();
    m_pMustTitle.reset();
    m_pSelectTitle.reset();
    selectRows.clear();
    mustRows.clear();
    CRegistry::Destroy();
}

}  // namespace halvex
