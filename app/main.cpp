// halvexupdate: the plug-in installer.
#include <cstdio>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "app/halvex_update_app.h"
#include "platform/gui/dialog.h"
#include "platform/gui/icon_file.h"
#include "platform/gui/message_box.h"
#include "platform/gui/message_loop.h"
#include "platform/dll_search.h"
#include "platform/file_attributes.h"
#include "platform/process_info.h"
#include "platform/system_info.h"
#ifdef _WIN32
#include "platform/win_text.h"
#endif
#include "res/resources.h"
#include "ui/halvex_update_dlg.h"
#include "ui/msg_dlg.h"
#include "ui/unattended_run.h"

namespace {

using namespace halvex;

// The real main window, registered as the application's main window.
class MainWindow : public IMainWindow {
public:
    MainWindow() {
        // Tasks may copy into the system folder.
        EnsureSystemFolders();
        AfxSetMainWnd(&dialog_);
    }
    ~MainWindow() override { AfxSetMainWnd(nullptr); }

    void SetLaunchParams(bool offline, const WString& downloadBase, const WString& language, const WString& workDir,
                         const WString& excludeList, const WString& imSetupArgs) override {
        dialog_.SetLaunchParams(offline, downloadBase, language, workDir, excludeList, imSetupArgs);
    }
    int DoModal() override {
        // Without a window system (no display) the reason has been printed already.
        if (!InitWindowSystem()) return -1;
        return dialog_.DoModal();
    }

private:
    CHalvexUpdateDlg dialog_;
};

// The application message box; on standard error when there is no window system.
void WarningMessageBox(WStringView text, WStringView caption) {
    if (!InitWindowSystem()) {
        std::fprintf(stderr, "%s: %s\n", Utf16ToUtf8(caption).c_str(), Utf16ToUtf8(text).c_str());
        return;
    }
    AfxSetAppName(caption);
    AfxMessageBox(text, MB_OK | MB_ICONWARNING);
}

int RunProgram(const std::vector<WString>& arguments) {
    // Before any call that could load a DLL: system DLLs come from the system folder only,
    // never from the program's folder or the current one.
    RestrictDllSearch();
    // A full disk or a file-size limit fails the step that writes, as on Windows.
    ReportFileSizeLimitAsWriteError();

    SetDialogTemplates(&EmbeddedResourceScript().script);
    SetBitmapResourceLookup([](int id) { return FindResourceData(ResourceKind::Bitmap, id); });
    SetIconResourceLookup([](int id) { return FindResourceData(ResourceKind::Icon, id); });
    InstallShowError();
    AfxSetAppName(ApplicationName(GetModuleFileName(260)));

    AppServices services;
    services.createMainWindow = [] { return std::make_unique<MainWindow>(); };
    services.warningMessageBox = WarningMessageBox;
    services.runUnattended = [](const LaunchParams& launch, const CommandSwitches& switches,
                                const std::atomic<bool>& stop) {
        // Tasks may copy into the system folder.
        EnsureSystemFolders();
        return RunUnattended(launch, switches, stop);
    };
    CHalvexUpdateApp app(std::move(services));
    app.InitInstance(arguments);
    return app.ExitCode();
}

}  // namespace

// The command line as the process's wide-character argument vector: on Windows as the
// system splits it, here the UTF-8 arguments.
#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
    std::vector<WString> arguments;
    for (int i = 0; i < argc; ++i) arguments.push_back(FromWide(argv[i], std::wcslen(argv[i])));
    return RunProgram(arguments);
}
#else
int main(int argc, char** argv) {
    std::vector<WString> arguments;
    for (int i = 0; i < argc; ++i) arguments.push_back(Utf8ToUtf16(argv[i]));
    return RunProgram(arguments);
}
#endif
