#include "app/halvex_update_app.h"

#include "platform/run_log.h"
#include "platform/common_controls.h"
#include "platform/console.h"
#include "platform/directory.h"
#include "platform/process_info.h"
#include "platform/named_mutex.h"
#include "platform/known_folders.h"
#include "platform/path.h"

namespace halvex {

WString ApplicationName(WStringView programPath) {
    std::size_t separator = programPath.find_last_of(u"\\/");
    WStringView name = separator == WStringView::npos ? programPath : programPath.substr(separator + 1);
    std::size_t dot = name.rfind(u'.');
    return WString(dot == WStringView::npos ? name : name.substr(0, dot));
}

void CHalvexUpdateApp::End(RunOutcome outcome) {
    exitCode_ = ExitCodeOf(outcome);
    Log(u"unattended run ended: %s, exit code %d", OutcomeText(outcome), exitCode_);
}

bool CHalvexUpdateApp::InitInstance(const std::vector<WString>& argv) {
    const CommandSwitches switches = ParseCommandSwitches(argv);
    if (switches.usage) {
        WriteConsoleText(ConsoleStream::Output, UsageText(ApplicationName(GetModuleFileName(260))));
        return false;
    }
    // The log a deployment system names comes first: when it cannot be written nothing
    // else happens.
    if (!switches.logFile.empty()) {
        const std::optional<WString> logFile = ResolveAgainstCurrentFolder(switches.logFile);
        if (!logFile || !LogCopyOpen(*logFile)) {
            WriteConsoleText(ConsoleStream::Error, u"log file cannot be written: " + switches.logFile + u"\n");
            exitCode_ = ExitCodeOf(RunOutcome::Failed);
            return false;
        }
    }
    // Without a window what would be shown goes to the log and to standard error.
    const auto warn = [&](WStringView text) {
        if (switches.quiet || !switches.error.empty()) {
            Log(u"%s", text);
            WriteConsoleText(ConsoleStream::Error, WString(text) + u"\n");
        }
        if (!switches.quiet && services_.warningMessageBox)
            services_.warningMessageBox(text, ApplicationName(GetModuleFileName(260)));
    };
    if (!switches.error.empty()) {
        warn(switches.error);
        End(RunOutcome::BadArguments);
        return false;
    }

    // The single-instance guard: a second copy ends silently, or with its exit code when
    // it runs without a window. A lock that cannot be taken at all does not keep the
    // program from running; the run log says so.
    const NamedMutexResult instance = CreateNamedMutex(CHalvexUpdateMutexName);
    if (instance == NamedMutexResult::AlreadyExists) {
        if (switches.quiet) {
            warn(u"another copy of the program runs");
            End(RunOutcome::AnotherCopy);
        }
        return false;
    }
    InitCommonControlClasses();

    LaunchParams params;
    if (IsOfflineStart(switches.arguments)) {
        params = OfflineLaunchParams(GetModuleFileName(260), GetPersonalFolder().value_or(WString()));
    } else {
        std::optional<LaunchParams> online = OnlineLaunchParams(switches.arguments);
        if (!online) {
            warn(kParamErrorText);
            return false;
        }
        params = std::move(*online);
    }

    // The working folder holds the run log and the engines' temporary folders. One given
    // from no root is taken from the current folder, where the catalogue and the language
    // texts are read too. Without one (none given, no documents folder, or no current
    // folder to take it from) nothing could be logged or downloaded: the user is told.
    const WString givenWorkDir = params.workDir;
    std::optional<WString> workDir = ResolveAgainstCurrentFolder(givenWorkDir);
    if (!workDir) {
        warn(kNoWorkFolderText);
        if (switches.quiet) End(RunOutcome::BadArguments);
        return false;
    }
    params.workDir = std::move(*workDir);
    // The offline working folder's own folders; a path too long is refused, not cut.
    if (params.offline) {
        CreateDirectoryTree(params.workDir + u"\\bin");
        CreateDirectoryTree(params.workDir + u"\\log");
    }
    const auto logStart = [&] {
        if (params.workDir != givenWorkDir) Log(u"working folder(%s) resolved to %s", givenWorkDir, params.workDir);
        if (instance == NamedMutexResult::Failed) Log(u"single-instance lock not taken, running as the first instance");
    };

    if (switches.quiet) {
        OpenRunLog(params.workDir);
        logStart();
        // Lives as long as the process: a stop request may come at any time.
        static std::atomic<bool> stop{false};
        WatchStopRequests(stop);
        End(services_.runUnattended ? services_.runUnattended(params, switches, stop) : RunOutcome::Failed);
        return false;
    }

    if (!services_.createMainWindow) return false;
    std::unique_ptr<IMainWindow> window = services_.createMainWindow();
    if (!window) return false;
    window->SetLaunchParams(params.offline, params.downloadBase, params.language, params.workDir,
                            params.excludeList, params.imSetupArgs);
    logStart();
    window->DoModal();
    return false;
}

}  // namespace halvex
