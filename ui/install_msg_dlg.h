// The modal progress dialog of an install run (template 150): which plug-in is being
// installed, what the install is doing, and a progress bar. The worker thread drives it
// with the status messages of engine/window_messages.h, sent synchronously; the
// run-finished message closes it and nothing else does: Enter does nothing, and Cancel,
// Escape and a close request from the window manager ask the owner to stop the run
// (WM_CANCEL_RUN) and leave the dialog open. While the install waits for a setup program
// the dialog names it, and a Cancel then says at once that the run stops when it ends. The Cancel button shows in every run, a
// run of one plug-in too, so that a run that stalls can always be stopped.
//
// The creator sets m_nStep, m_nPlugins and m_progress.m_nMax before DoModal.
#pragma once

#include "platform/gui/controls.h"
#include "platform/gui/dialog.h"
#include "ui/background_brush.h"
#include "ui/my_button.h"
#include "ui/my_progress_ctrl.h"

namespace halvex {

inline constexpr UINT kInstallMsgDlgTemplate = 150;

// The status message that the progress dialog turns into a status text, without a name
// of its own among the run's messages (no sender uses it).
inline constexpr UINT WM_PROGRESS_STATUS_MSG2 = WM_USER + 101;  // 1125

class CInstallMsgDlg : public CDialog {
public:
    CInstallMsgDlg();

    CStatic m_stcTitle;         // 1026
    CStatic m_stcStatus;        // 1027
    CMyButton m_btnCancel;      // 2
    CMyProgressCtrl m_progress; // 1024
    int m_nDone = 0;            // running progress count
    int m_nStep = 0;            // added to m_nDone by each status message
    int m_nPlugins = 0;         // plug-ins of the run
    CBackgroundBrush m_bkBrush;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The file name of the setup program the install waits for; empty while it waits
    // for none.
    const WString& ProgramWaitedFor() const { return programWaitedFor_; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    // Enter: the dialog ends only with the run-finished message.
    void OnOK() override;
    void OnCancel() override;
    HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT ctlColor) override;
    void OnPaint() override;

private:
    void Advance();
    void ShowStatus(const char16_t* key);
    // The text of `key` (default `fallback`) with the program's name in its "%s".
    void ShowProgramStatus(const char16_t* key, const char16_t* fallback);

    WString programWaitedFor_;
};

}  // namespace halvex
