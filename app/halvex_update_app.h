// The application object and its start-up routine.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "config/command_switches.h"
#include "config/launch_params.h"

namespace halvex {

// What start-up needs of the main window: the launch values, then the modal run.
class IMainWindow {
public:
    virtual ~IMainWindow() = default;
    virtual void SetLaunchParams(bool offline, const WString& downloadBase, const WString& language,
                                 const WString& workDir, const WString& excludeList,
                                 const WString& imSetupArgs) = 0;
    virtual int DoModal() = 0;
};

// The window services start-up calls on; the program fills them with the real window
// and message box, tests with observers.
struct AppServices {
    std::function<std::unique_ptr<IMainWindow>()> createMainWindow;
    std::function<void(WStringView text, WStringView caption)> warningMessageBox;
    // The run without a window ("/quiet"), once the run log is open; `stop` is set by a
    // stop request (a signal, a console's Ctrl+C).
    std::function<RunOutcome(const LaunchParams& launch, const CommandSwitches& switches,
                             const std::atomic<bool>& stop)>
        runUnattended;
};

class CHalvexUpdateApp {
public:
    explicit CHalvexUpdateApp(AppServices services) : services_(std::move(services)) {}

    // The whole start-up; always false, so the process ends when it returns.
    bool InitInstance(const std::vector<WString>& argv);

    // The process's exit code once InitInstance has returned: 0 after a windowed start,
    // the outcome's code after a run with switches.
    int ExitCode() const { return exitCode_; }

private:
    // Ends a run with switches: the outcome as the last log line, and its exit code.
    void End(RunOutcome outcome);

    AppServices services_;
    int exitCode_ = 0;
};

inline constexpr char CHalvexUpdateMutexName[] = "CDovrel_AUTO_UPDATE_PRODUCTS";

// The two start-up refusals the user sees: an argument count other than four, and no
// working folder to log and download in.
inline constexpr char16_t kParamErrorText[] = u"param error\uFF01";
inline constexpr char16_t kNoWorkFolderText[] = u"no working folder\uFF01";

// The application name for captions: the program file's name without its extension.
WString ApplicationName(WStringView programPath);

}  // namespace halvex
