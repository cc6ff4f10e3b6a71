// The plug-in row: a child dialog of the main window (template 144) with a skinned check
// box showing the plug-in's name, its description (or, for a plug-in installed from its
// maker's web site, a link to that site) and a skinned install button. The row's state
// and its work without a window (SetLanguage, SetInfo, SetPaths, InstallPlugin,
// ReinstallPlugin) come from CActivexRowState; this class is its window.
#pragma once

#include <functional>

#include "engine/plugin_install.h"
#include "platform/gui/controls.h"
#include "platform/gui/dialog.h"
#include "platform/gui/gdi.h"
#include "ui/background_brush.h"
#include "ui/my_button.h"
#include "ui/my_check.h"

namespace halvex {

inline constexpr UINT kActivexDlgTemplate = 144;

// The shortest description that is ever cut, in characters.
inline constexpr std::size_t kMinCutLength = 10;

class CActivexDlg : public CDialog, public CActivexRowState, private PluginRowControls {
public:
    CActivexDlg();
    ~CActivexDlg() override;

    // The background of the row and of its static controls; repaints the row.
    void SetBkColor(COLORREF color);

    // Whether the row's check box is ticked (the install run reads it).
    BOOL IsTicked() const { return m_chkSelect.m_bTicked; }

    // The description as the row shows it: `description` when it is shorter than 10
    // characters or fits `limit` pixels; otherwise cut before the first prefix of 10 or
    // more characters wider than `limit`, with "..." appended. Measured on `dc`.
    static WString ShortenedText(CDC* dc, WStringView description, int limit);

    // The web page the link opens, and the program that opens it when it is installed
    // (else the default browser does).
    WString MakerUrl() const;
    static WString BrowserPath();

    CMyCheck m_chkSelect;         // 1014
    CMyButton m_btnInstall;       // 1016
    CStatic m_stcDescription;     // 1027
    CLinkCtrl m_lnkMaker;         // 1030
    COLORREF m_clrBk = RGB(255, 255, 255);
    CBackgroundBrush m_bkBrush;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnSize(UINT type, int cx, int cy) override;
    HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT ctlColor) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    // PluginRowControls: InstallPlugin and ReinstallPlugin change the controls from the
    // install worker thread; each change is carried to the user-interface thread.
    void SetInstallButtonEnabled(bool enabled) override;
    void SetInstallButtonText(WStringView label) override;
    void SetCheckBoxEnabled(bool enabled, bool boxDrawn) override;
    void SetCheckBoxTicked(bool ticked) override;
    void OnUiThread(const std::function<void()>& change);

    void OpenMakerPage();
};

}  // namespace halvex
