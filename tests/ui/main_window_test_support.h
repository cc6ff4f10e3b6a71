// Shared pieces of the main-window tests: a program folder with "language.xml" and
// "action.xml" as the current folder, plug-in package folders, the registration
// stand-in, and helpers that read the open dialogs.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "config/registry_records.h"
#include "config/show_error.h"
#include "platform/gui/message_loop.h"
#include "platform/path.h"
#include "res/resource.h"
#include "tests/support/install_test_support.h"
#include "tests/ui/catalogue_test_support.h"
#include "tests/ui/ui_test_support.h"
#include "ui/halvex_update_dlg.h"
#include "ui/msg_dlg.h"

namespace halvex::test {

// The main window's folder as the current folder, with its language texts and
// catalogue; packages below root/packages, the work folder root/work, the registration
// stand-in recording into root/regsvr32.record.
class MainWindowTest : public UiTest {
protected:
    MainWindowTest()
        : root_(settings_.root().path()),
          regsvr32Record_("REGSVR32_RECORD", (root_ / "regsvr32.record").string()),
          regsvr32_("HALVEX_REGSVR32", (root_ / "regsvr32.sh").string()) {
        std::filesystem::create_directories(root_ / "app");
        std::filesystem::create_directories(root_ / "work");
        WriteFile(root_ / "regsvr32.sh", kRegsvr32Script);
        MakeExecutable(root_ / "regsvr32.sh");
        WriteFile(root_ / "app" / "language.xml", kLanguageXml);
        previousFolder_ = std::filesystem::current_path();
        std::filesystem::current_path(root_ / "app");
        InstallShowError();
    }
    ~MainWindowTest() override {
        SetShowErrorHandler(nullptr);
        std::filesystem::current_path(previousFolder_);
    }

    void WriteCatalogue(const std::vector<CatalogueEntry>& entries) {
        WriteFile(root_ / "app" / "action.xml", CatalogueXml(entries));
    }
    // The install root and the recorded versions, as an earlier run left them.
    void RecordInstallRoot(const std::vector<std::pair<std::string, std::string>>& versions = {}) {
        ASSERT_TRUE(CRegistry::Instance()->CreateKey());
        ASSERT_TRUE(CRegistry::Instance()->WriteSetupPath(u"C:\\Apps"));
        for (const auto& [key, version] : versions)
            ASSERT_TRUE(CRegistry::Instance()->WriteVersion(Utf8ToUtf16(key), Utf8ToUtf16(version)));
    }
    PackageBuilder Package(const std::string& key, const TestSigner* signer = nullptr) {
        return PackageBuilder(root_ / "packages" / key, root_ / "staging" / key, signer);
    }
    // Offline launch values over root/packages.
    void Launch(CHalvexUpdateDlg& dlg) {
        dlg.SetLaunchParams(true, FromPosixPath((root_ / "packages").string()) + u"\\", u"zh_CN",
                            FromPosixPath((root_ / "work").string()), u"", u"");
    }
    // Runs the window modally; `script` runs once it is idle and must close it.
    static void RunModal(CHalvexUpdateDlg& dlg, std::function<void()> script) {
        headless::WhenIdle(std::move(script));
        dlg.DoModal();
    }
    // A click on a control, handled at once, with every dialog it opens.
    static void ClickNow(const CWnd& control) {
        CRect rc;
        control.GetClientRect(&rc);
        headless::Click(control, rc.Width() / 2, rc.Height() / 2);
        headless::RunUntilIdle();
    }

    std::filesystem::path App(const std::string& key) const { return settings_.driveC() / "Apps" / key; }
    std::vector<std::string> Log() const { return LogMessages(root_ / "work" / "log" / "halvexupdate.log"); }
    bool Logged(const std::string& message) const {
        for (const std::string& line : Log())
            if (line == message) return true;
        return false;
    }
    std::string RecordedVersion(const std::string& key) const {
        WString version;
        if (!CRegistry::Instance()->ReadVersion(Utf8ToUtf16(key), version)) return "";
        return Utf16ToUtf8(version);
    }

    std::filesystem::path root_;
    ScopedEnv regsvr32Record_;
    ScopedEnv regsvr32_;
    std::filesystem::path previousFolder_;
};

// The text of a control of an open dialog.
inline WString DialogItemText(HWND dialog, int id) {
    HWND item = halvex::GetDlgItem(dialog, id);
    return item ? CWnd::FromHandle(item)->GetWindowText() : WString();
}

// A row's place in the client area of its main window.
inline CRect PlaceIn(const CWnd& window, const CWnd& child) {
    CRect rc;
    child.GetWindowRect(&rc);
    window.ScreenToClient(&rc);
    return rc;
}

}  // namespace halvex::test
