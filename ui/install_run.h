// The install run of the main window: the process guard, which rows a run visits, and
// the progress dialog as the worker thread reaches it. The run operations themselves
// (StartRun, StartReinstall, ChooseSetupPath, CountSelected, InstallWorker) are members
// of CHalvexUpdateDlg and live in install_run.cpp.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "engine/progress_window.h"
#include "platform/text.h"
#include "ui/activex_dlg.h"
#include "ui/install_msg_dlg.h"

namespace halvex {

// A program that keeps plug-in files locked while it runs, and the text that names it.
struct BlockingProgram {
    const char16_t* processName;  // upper case
    const char16_t* displayText;
};

// Tested in this order.
inline constexpr BlockingProgram kBlockingPrograms[] = {
    {u"KELPO_ASSISTANCE.EXE", u"\"\u7CBE\u7075\u7A0B\u5E8F\" "},  // "精灵程序"
    {u"OUTLOOK.EXE", u"Microsoft Outlook "},
    {u"WINWORD.EXE", u"\"Microsoft Word\" "},
    {u"EXCEL.EXE", u"\"Microsoft Excel\" "},
    {u"POWERPNT.EXE", u"\"Microsoft PowerPoint\" "},
    {u"IEXPLORE.EXE", u"\"IE Browser\" "},
    {u"360SE.EXE", u"\"360 Browser\" "},
    {u"SOGOUEXPLORER.EXE", u"\"sogou Browser\" "},
};

// The texts of the table's programs whose name occurs in `processList` (the upper-cased
// executable names of the running processes, each followed by a blank).
WString BlockingProgramTexts(WStringView processList);

// The texts of the running blocking programs; empty when there are none.
WString FindBlockingPrograms();

// A row state with something to install: not installed or out of date, and available.
bool NeedsInstall(const CActivexRowState& row);

// A row a run installs: one that needs it and is ticked.
bool IsEligible(const CActivexDlg& row);

// Records `path` as the install root; a failure shows "errormsg4".
void RecordSetupPath(WStringView path);

// The text the process guard shows for the running blocking programs `names`.
WString BlockingProgramsMessage(WStringView names);

// The progress dialog of a run. The worker waits until its window exists, then sends it
// the run's messages; each send waits until the user-interface thread has handled it.
class CRunProgressDlg : public CInstallMsgDlg, public ProgressWindow {
public:
    // `cancelRequested` is the run's stop flag: a run of one plug-in has no row to stop
    // before, so there it stops the install after the file in hand.
    CRunProgressDlg(CWnd* owner, const std::atomic<bool>& cancelRequested);

    // On the worker: blocks until the window exists; false when the dialog was closed
    // or could not be made first.
    bool WaitForWindow();
    // On the user-interface thread once DoModal has returned: releases a waiting worker.
    void Abandon();

    LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) override;
    bool StopRequested() const override;
    // Any thread: the install stops after the file in hand, whatever the run's size.
    void StopAfterFile() { stopNow_ = true; }

protected:
    BOOL OnInitDialog() override;
    // A Cancel while a setup program runs stops the install once it has ended: no
    // further program of the plug-in starts, whatever the run's size.
    void OnCancel() override;

private:
    std::mutex mutex_;
    std::condition_variable windowReady_;
    HWND window_ = nullptr;
    bool abandoned_ = false;
    const std::atomic<bool>& cancelRequested_;
    std::atomic<bool> stopNow_{false};
};

}  // namespace halvex
