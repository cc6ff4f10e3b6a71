#include "app/halvex_update_app.h"

#include "platform/run_log.h"
#include "platform/common_controls.h"
#include "platform/directory.h"
#include "platform/module_path.h"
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

    // The mode and the launch values.
    LaunchParams params;
    if (IsOfflineStart(argv)) {
        WString modulePath = GetModuleFileName(260);
        WString personal = GetPersonalFolder().value_or(WString());
        params = OfflineLaunchParams(modulePath, personal);
        // Without a documents folder there is no working folder to make (not one at the
        // file-system root); a folder path too long is refused, not cut.
        if (IsAbsolutePath(params.workDir)) {
            CreateDirectoryTree(params.workDir + u"\\bin");
            CreateDirectoryTree(params.workDir + u"\\log");
        }
    } else {
        std::optional<LaunchParams> online = OnlineLaunchParams(argv);
        if (!online) {
            if (services_.warningMessageBox)
                services_.warningMessageBox(u"param error\uFF01", ApplicationName(GetModuleFileName(260)));
            return false;
        }
        params = std::move(*online);
    }

    // The main window, its launch values, the modal run.
    if (!services_.createMainWindow) return false;
    std::unique_ptr<IMainWindow> window = services_.createMainWindow();
    if (!window) return false;
    window->SetLaunchParams(params.offline, params.downloadBase, params.language, params.workDir,
                            params.excludeList, params.imSetupArgs);
    if (instance == NamedMutexResult::Failed) Log(u"single-instance lock not taken, running as the first instance");
    window->DoModal();
    return false;
}

}  // namespace halvex
