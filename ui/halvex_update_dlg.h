// The main window (template 102): a caption-less panel with a title band (picture, title
// text, close button), a table of two section header strips with one plug-in row per
// listed plug-in, and at the bottom a select-all check box, the start button and the
// cancel button. It loads the language texts and the catalogue when it is created,
// sizes itself to the number of rows, can be dragged by its title band, and starts the
// install runs (ui/install_run.h).
//
// Use: construct, SetLaunchParams (opens the run log), DoModal.
#pragma once

#include <atomic>
#include <memory>
#include <thread>

#include "config/launch_params.h"
#include "platform/gui/controls.h"
#include "platform/gui/dialog.h"
#include "platform/gui/gdi.h"
#include "ui/activex_dlg.h"
#include "ui/background_brush.h"
#include "ui/middle_dlg.h"
#include "ui/my_button.h"
#include "ui/my_check.h"
#include "ui/my_scroll_bar.h"
#include "ui/plugin_catalogue.h"

namespace halvex {

inline constexpr UINT kHalvexUpdateDlgTemplate = 102;
inline constexpr char16_t kMainWindowText[] = u"HalvexActivexInstall";
inline constexpr char16_t kTitlePictureFile[] = u"title.bmp";

// The window sizes itself to its rows up to this many; with more it stays at this many
// and the rows scroll inside the table, with the scroll bar at the table's right edge.
inline constexpr int kMaxSizedRows = 12;
inline constexpr int kScrollBarWidth = 15;
inline constexpr int kMainWindowWidth = 600;
// The height for `rows` rows: 34 pixels a row below 108 pixels of band, headers and buttons.
constexpr int MainWindowHeight(int rows) { return 34 * rows + 108; }

class CRunProgressDlg;

class CHalvexUpdateDlg : public CDialog {
public:
    CHalvexUpdateDlg();
    ~CHalvexUpdateDlg() override;

    // Keeps the six launch values and opens the run log in workDir + "\log".
    void SetLaunchParams(bool offline, const WString& downloadBase, const WString& language, const WString& workDir,
                         const WString& excludeList, const WString& imSetupArgs);

    // ---- install runs (ui/install_run.cpp) ----
    // A run of all eligible rows (all) or of currentRow; the process guard first.
    void StartRun(bool all);
    // A reinstall run of currentRow; the process guard first.
    void StartReinstall();
    // Asks for the install root, records it and hands it to every row; false when the
    // user cancelled.
    bool ChooseSetupPath();
    // The rows a run of all visits, and the sum of their task counts in `taskTotal`.
    int CountSelected(int& taskTotal) const;
    // The worker thread's routine; nothing without a window. Returns 0.
    static unsigned InstallWorker(CHalvexUpdateDlg* window);
    // The display is gone and the process is about to end: a running install stops
    // after the file in hand (waited for, bounded), then the engines' temporary folders go.
    void OnDisplayLost();

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Controls of the template.
    CMyButton m_btnStart;     // 1003
    CMyButton m_btnCancel;    // 2
    CStatic m_stcPicture;     // 1004
    CMyCheck m_chkSelectAll;  // 1005
    CMyButton m_btnClose;     // 1006
    CMyButton m_btnMinimize;  // 1007, kept hidden
    CMyScrollBar m_scrollBar; // 1009: zero size, or the rows' scroll bar with more than 12 rows
    CStatic m_stcTitle;       // 1010

    LaunchParams m_launch;
    bool hasSetupKey = false;
    WString setupPath;
    std::unique_ptr<CMiddleDlg> m_pMustTitle;
    std::unique_ptr<CMiddleDlg> m_pSelectTitle;
    RowList mustRows;
    RowList selectRows;

    // Run state: written on the user-interface thread before the worker starts, except
    // cancelRequested, which the worker reads between rows.
    bool runAll = false;
    bool reinstallOne = false;
    CActivexDlg* currentRow = nullptr;
    CRunProgressDlg* progressDlg = nullptr;
    std::atomic<bool> cancelRequested{false};
    // True from the worker's start until it has ended.
    std::atomic<bool> workerRunning{false};
    std::thread m_worker;  // the run's worker, joined when it has ended

    CPoint m_ptAnchor{0, 0};  // drag anchor, client coordinates
    int m_nFirstRow = 0;      // the table's first visible row when the rows scroll
    CBackgroundBrush m_bkBrush;
    CBitmap m_bmpTitle;       // "title.bmp"

protected:
    void DoDataExchange(CDataExchange* dx) override;
    int OnCreate(LPCREATESTRUCT create) override;
    BOOL OnInitDialog() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnDrawItem(int idCtl, LPDRAWITEMSTRUCT item) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnDestroy() override;
    HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT ctlColor) override;
    void OnVScroll(UINT code, UINT pos, CWnd* scrollBar) override;
    BOOL OnMouseWheel(UINT flags, short zDelta, CPoint point) override;
    BOOL PreTranslateMessage(MSG* msg) override;

private:
    // ---- rows that scroll (more than kMaxSizedRows) ----
    int RowCount() const { return static_cast<int>(mustRows.size() + selectRows.size()); }
    bool RowsScroll() const { return RowCount() > kMaxSizedRows; }
    // Shows the rows from `firstRow` on (kept within the rows) and moves the bar.
    void ScrollRowsTo(int firstRow);
    // Places a header strip or a row at its place in the table (y before scrolling);
    // when the rows scroll, the part outside the table's visible band is cut off.
    void PlaceInTable(CWnd& child, int x, int y, int cx, int cy, const CRect& client);
    void LayoutTable(const CRect& client);
    void LayoutRows(const CRect& client);
    void DrawGrid();
    void SelectAll();
    bool InTitleBand(CPoint point) const;
    // The process guard: false (after the message) when a blocking program runs.
    bool PassesProcessGuard();
    // Opens the progress dialog of a run of `count` plug-ins and runs the worker.
    void RunWithProgress(int count, int taskTotal);
};

}  // namespace halvex
