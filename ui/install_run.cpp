#include "ui/install_run.h"

#include <chrono>
#include <system_error>
#include <thread>

#include "platform/run_log.h"
#include "config/language.h"
#include "config/registry_records.h"
#include "config/show_error.h"
#include "platform/gui/message_box.h"
#include "platform/code_file.h"
#include "platform/find_file.h"
#include "platform/gui/message_loop.h"
#include "platform/process_snapshot.h"
#include "ui/halvex_update_dlg.h"
#include "ui/msg_dlg.h"
#include "ui/setup_path_dlg.h"

namespace halvex {
namespace {

constexpr std::size_t kMessageCapacity = 1024;
// How long a lost display waits for the install to finish the file in hand.
constexpr auto kDisplayLostWait = std::chrono::seconds(30);

// The language text of `key`; empty without a language table.
WString Text(const char16_t* key) {
    const CLanguage* texts = CLanguage::Instance();
    return texts ? texts->GetText(key) : WString();
}

// Ticks a row's check box (when it is enabled) before a one-row run.
void TickRow(CActivexDlg& row) {
    if (row.m_chkSelect.m_bEnabled && !row.m_chkSelect.m_bTicked) row.m_chkSelect.SetTicked(TRUE);
}

}  // namespace

// ---- the process guard ---------------------------------------------------------------

WString BlockingProgramTexts(WStringView processList) {
    WString result;
    for (const BlockingProgram& program : kBlockingPrograms)
        if (Contains(processList, program.processName)) result += program.displayText;
    return result;
}

WString FindBlockingPrograms() {
    WString list;
    for (const ProcessEntry& process : SnapshotProcesses()) {
        list += ToUpperAscii(process.exeFile);
        list += u' ';
    }
    return BlockingProgramTexts(list);
}

bool NeedsInstall(const CActivexRowState& row) { return (!row.installed || row.needsUpdate) && !row.unavailable; }

bool IsEligible(const CActivexDlg& row) { return NeedsInstall(row) && row.IsTicked(); }

void RecordSetupPath(WStringView path) {
    CRegistry* registry = CRegistry::Instance();
    if (registry == nullptr || !registry->CreateKey()) ShowError(u"errormsg4");
    if (registry == nullptr || !registry->WriteSetupPath(path)) ShowError(u"errormsg4");
}

WString BlockingProgramsMessage(WStringView names) {
    return Text(u"msg11") + Format(kMessageCapacity, u"\n\n  %s", names);
}

// ---- the progress dialog as the worker sees it ---------------------------------------

CRunProgressDlg::CRunProgressDlg(CWnd* owner, const std::atomic<bool>& cancelRequested)
    : cancelRequested_(cancelRequested) {
    m_pParentWnd = owner;
}

bool CRunProgressDlg::StopRequested() const {
    return stopNow_.load() || (m_nPlugins == 1 && cancelRequested_.load());
}

BOOL CRunProgressDlg::OnInitDialog() {
    BOOL result = CInstallMsgDlg::OnInitDialog();
    {
        std::lock_guard lock(mutex_);
        window_ = m_hWnd;
    }
    windowReady_.notify_all();
    return result;
}

void CRunProgressDlg::OnCancel() {
    if (!ProgramWaitedFor().empty()) StopAfterFile();
    CInstallMsgDlg::OnCancel();
}

void CRunProgressDlg::Abandon() {
    {
        std::lock_guard lock(mutex_);
        abandoned_ = true;
    }
    windowReady_.notify_all();
}

bool CRunProgressDlg::WaitForWindow() {
    std::unique_lock lock(mutex_);
    windowReady_.wait(lock, [&] { return window_ != nullptr || abandoned_; });
    return window_ != nullptr && !abandoned_;
}

LRESULT CRunProgressDlg::Send(UINT message, WPARAM wParam, LPARAM lParam) {
    HWND window;
    {
        std::lock_guard lock(mutex_);
        window = window_;
    }
    return halvex::SendMessage(window, message, wParam, lParam);
}

// ---- the run operations of the main window -------------------------------------------

int CHalvexUpdateDlg::CountSelected(int& taskTotal) const {
    taskTotal = 0;
    int count = 0;
    for (const RowList* rows : {&mustRows, &selectRows}) {
        for (const auto& row : *rows) {
            // Unavailable rows count too: the run passes them by.
            if ((!row->installed || row->needsUpdate) && row->IsTicked()) {
                ++count;
                taskTotal += row->TaskCount();
            }
        }
    }
    return count;
}

bool CHalvexUpdateDlg::PassesProcessGuard() {
    const WString names = FindBlockingPrograms();
    if (names.empty()) return true;
    Log(u"blocking programs running: %s", names);
    CMsgDlg message;
    message.SetMessage(Text(u"msg9"), BlockingProgramsMessage(names));
    message.DoModal();
    return false;
}

void CHalvexUpdateDlg::StartRun(bool all) {
    if (!PassesProcessGuard()) return;
    runAll = all;
    reinstallOne = false;
    int count = 1;
    int taskTotal = 0;
    if (all) {
        count = CountSelected(taskTotal);
        if (count == 0) return;
    } else {
        taskTotal = currentRow ? currentRow->TaskCount() : 0;
    }
    RunWithProgress(count, taskTotal);
}

void CHalvexUpdateDlg::StartReinstall() {
    if (!PassesProcessGuard()) return;
    runAll = false;
    reinstallOne = true;
    RunWithProgress(1, currentRow ? currentRow->TaskCount() : 0);
}

void CHalvexUpdateDlg::RunWithProgress(int count, int taskTotal) {
    // COM servers are registered only where nobody else can change them: below a root
    // others may change each of them would fail without a word of why.
    if (PathExists(setupPath) && !IsFolderPrivate(setupPath))
        Log(u"install root(%s) can be changed by other users: its COM servers are not registered", setupPath);
    CRunProgressDlg progress(this, cancelRequested);
    progress.m_nPlugins = count;
    progress.m_nStep = 1;
    // Three steps a task: its download, unpack and copy each move the bar.
    progress.m_progress.m_nMax = taskTotal == 0 ? 1 : 3 * taskTotal;
    progressDlg = &progress;
    cancelRequested = false;

    workerRunning = true;
    try {
        m_worker = std::thread([this] {
            InstallWorker(this);
            workerRunning = false;
            halvex::PostMessage(nullptr, WM_NULL);  // wakes the loop below
        });
    } catch (const std::system_error&) {
        workerRunning = false;
        progressDlg = nullptr;
        AfxMessageBox(u"\u7EBF\u7A0B\u542F\u52A8\u5931\u8D25", MB_OK | MB_ICONWARNING);  // 线程启动失败
        return;
    }
    // Returns when the worker sends the run-finished message.
    progress.DoModal();
    // A dialog that could not be made lets the worker go; the worker ends right after
    // its last message, and must not outlive the dialog and the rows it uses. Until it
    // has ended the loop keeps running: the worker's calls that change a row wait for
    // this thread.
    progress.Abandon();
    RunMessageLoop([this] { return !workerRunning.load(); });
    m_worker.join();
    progressDlg = nullptr;
}

unsigned CHalvexUpdateDlg::InstallWorker(CHalvexUpdateDlg* window) {
    if (window == nullptr) return 0;
    CRunProgressDlg* progress = window->progressDlg;
    if (!progress->WaitForWindow()) return 0;
    if (!window->runAll) {
        CActivexDlg* row = window->currentRow;
        if (row != nullptr) {
            if (window->reinstallOne) {
                if (!row->unavailable) row->ReinstallPlugin(progress);
            } else if (IsEligible(*row)) {
                row->InstallPlugin(progress);
            }
        }
    } else {
        // A failed plug-in does not stop the run; a cancel stops it before the next row.
        bool stopped = false;
        for (RowList* rows : {&window->mustRows, &window->selectRows}) {
            for (auto& row : *rows) {
                if (window->cancelRequested.load()) {
                    stopped = true;
                    break;
                }
                if (IsEligible(*row)) row->InstallPlugin(progress);
            }
            if (stopped) break;
        }
        if (stopped) Log(u"install run cancelled");
    }
    progress->Send(WM_PROGRESS_FINISH, 0, 0);
    return 0;
}

void CHalvexUpdateDlg::OnDisplayLost() {
    Log(u"the display connection was lost, the program ends");
    if (workerRunning.load()) {
        cancelRequested = true;
        if (progressDlg != nullptr) progressDlg->StopAfterFile();
        // The worker's messages are still handled, so it can finish its file and end.
        const auto deadline = std::chrono::steady_clock::now() + kDisplayLostWait;
        RunMessageLoop([&] { return !workerRunning.load() || std::chrono::steady_clock::now() >= deadline; });
        if (workerRunning.load()) {
            // Its rows are still in use: their folders stay.
            Log(u"the install did not stop in time");
            return;
        }
    }
    if (m_worker.joinable()) m_worker.join();  // it has ended; the process ends next
    for (RowList* rows : {&mustRows, &selectRows})
        for (auto& row : *rows)
            if (row->engine) row->engine->RemoveTempFolder();
}

bool CHalvexUpdateDlg::ChooseSetupPath() {
    CSetupPathDlg dialog;
    if (dialog.DoModal() == IDCANCEL) return false;
    setupPath = dialog.m_strPath;
    RecordSetupPath(setupPath);
    for (RowList* rows : {&mustRows, &selectRows})
        for (auto& row : *rows)
            row->SetPaths(m_launch.downloadBase, m_launch.workDir, setupPath, m_launch.imSetupArgs);
    hasSetupKey = true;
    return true;
}

// ---- the run's window messages ---------------------------------------------------------

LRESULT CHalvexUpdateDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INSTALL_ROW:
            if (!hasSetupKey && !ChooseSetupPath()) return 0;
            currentRow = reinterpret_cast<CActivexDlg*>(wParam);
            if (currentRow != nullptr) {
                TickRow(*currentRow);
                StartRun(false);
            }
            break;
        case WM_REINSTALL_ROW:
            currentRow = reinterpret_cast<CActivexDlg*>(wParam);
            if (currentRow != nullptr) {
                TickRow(*currentRow);
                StartReinstall();
            }
            break;
        case WM_CANCEL_RUN:
            cancelRequested = true;
            AfxMessageBox(Text(u"msg12"), MB_OK | MB_ICONWARNING);
            break;
        default:
            break;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

}  // namespace halvex
