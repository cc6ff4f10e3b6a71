// halvexupdate: the plug-in installer.
#include <cstdio>
#include <string>
#include <vector>

#include "app/halvex_update_app.h"

namespace {

using namespace halvex;

// Stands for the main window until the window is built: takes the launch values
// (which opens the run log) and closes at once.
class StartupOnlyWindow : public IMainWindow {
public:
    void SetLaunchParams(bool, const WString&, const WString&, const WString& workDir, const WString&,
                         const WString&) override {
        OpenRunLog(workDir);
    }
    int DoModal() override {
        std::fputs("halvexupdate: start-up done; the main window is not part of this build yet\n", stderr);
        return 0;
    }
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<WString> arguments;
    for (int i = 0; i < argc; ++i) arguments.push_back(Utf8ToUtf16(argv[i]));
    AppServices services;
    services.createMainWindow = [] { return std::make_unique<StartupOnlyWindow>(); };
    services.warningMessageBox = [](WStringView text, WStringView caption) {
        std::fprintf(stderr, "%s: %s\n", Utf16ToUtf8(caption).c_str(), Utf16ToUtf8(text).c_str());
    };
    CHalvexUpdateApp app(std::move(services));
    app.InitInstance(arguments);
    return 0;
}
