#include "app/halvex_update_app.h"

#include "platform/run_log.h"
#include "platform/common_controls.h"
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

bool CHalvexUpdateApp::InitInstance(const std::vector<WString>& argv) {
    // The single-instance guard: a second copy ends silently. A lock that cannot be
    // taken at all does not keep the program from running; the run log says so.
    const NamedMutexResult instance = CreateNamedMutex(CHalvexUpdateMutexName);
    if (instance == NamedMutexResult::AlreadyExists) return false;
    InitCommonControlClasses();
    const auto warn = [this](WStringView text) {
        if (services_.warningMessageBox) services_.warningMessageBox(text, ApplicationName(GetModuleFileName(260)));
    };

    LaunchParams params;
    if (IsOfflineStart(argv)) {
        params = OfflineLaunchParams(GetModuleFileName(260), GetPersonalFolder().value_or(WString()));
    } else {
        std::optional<LaunchParams> online = OnlineLaunchParams(argv);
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
        return false;
    }
    params.workDir = std::move(*workDir);
    // The offline working folder's own folders; a path too long is refused, not cut.
    if (params.offline) {
        CreateDirectoryTree(params.workDir + u"\\bin");
        CreateDirectoryTree(params.workDir + u"\\log");
    }

    if (!services_.createMainWindow) return false;
    std::unique_ptr<IMainWindow> window = services_.createMainWindow();
    if (!window) return false;
    window->SetLaunchParams(params.offline, params.downloadBase, params.language, params.workDir,
                            params.excludeList, params.imSetupArgs);
    if (params.workDir != givenWorkDir) Log(u"working folder(%s) resolved to %s", givenWorkDir, params.workDir);
    if (instance == NamedMutexResult::Failed) Log(u"single-instance lock not taken, running as the first instance");
    window->DoModal();
    return false;
}

}  // namespace halvex
