// Start-up against observers of the window services it calls: the main window it makes,
// the launch values it hands over, the modal run and the message boxes.
#pragma once

#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "app/halvex_update_app.h"
#include "tests/support/test_support.h"

namespace halvex::test {

// Records what start-up asks of the window services.
struct Observed {
    int windows = 0;
    std::vector<WString> launch;
    bool offline = false;
    int modalRuns = 0;
    std::vector<std::pair<WString, WString>> messageBoxes;
};

class ObservedWindow : public IMainWindow {
public:
    explicit ObservedWindow(Observed& o) : o_(o) {}
    void SetLaunchParams(bool offline, const WString& downloadBase, const WString& language, const WString& workDir,
                         const WString& excludeList, const WString& imSetupArgs) override {
        o_.offline = offline;
        o_.launch = {downloadBase, language, workDir, excludeList, imSetupArgs};
    }
    int DoModal() override { return ++o_.modalRuns; }

private:
    Observed& o_;
};

inline AppServices ObservedServices(Observed& o) {
    AppServices s;
    s.createMainWindow = [&o] {
        ++o.windows;
        return std::make_unique<ObservedWindow>(o);
    };
    s.warningMessageBox = [&o](WStringView text, WStringView caption) {
        o.messageBoxes.emplace_back(WString(text), WString(caption));
    };
    return s;
}

// The run log's text: its UTF-16LE code units.
inline WString LogText(const std::filesystem::path& log) {
    const std::string bytes = ReadFile(log);
    WString units;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                              static_cast<unsigned char>(bytes[i + 1]) << 8));
    return units;
}

}  // namespace halvex::test
