// A plug-in row installed on a worker thread while the user-interface thread runs its
// loop: the row's controls change on the user-interface thread and show the result.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "config/registry_records.h"
#include "platform/gui/message_loop.h"
#include "tests/support/install_test_support.h"
#include "tests/ui/plugin_row_test_support.h"

namespace halvex {
namespace {

namespace fs = std::filesystem;

class RowInstallThread : public test::UiTest {};

TEST_F(RowInstallThread, SuccessfulInstallRelabelsTheRow) {
    const fs::path root = settings_.root().path();
    test::PackageBuilder(root / "packages" / "office", root / "staging", nullptr)
        .Add({.relative = "office.txt", .content = "v2", .action = "action="})
        .Write();
    fs::create_directories(root / "work");
    ASSERT_TRUE(CRegistry::Instance()->CreateKey());
    test::OwnerWindow owner;
    ASSERT_TRUE(owner.Open());

    CActivexDlg row;
    row.SetLanguage(u"zh_CN");
    row.SetInfo(true, u"office", u"Office control", u"Edits office files", u"2.0", 2, 2, 0, false);
    row.SetPaths(FromPosixPath((root / "packages").string()) + u"\\", FromPosixPath((root / "work").string()),
                 u"C:\\Apps", u"");
    ASSERT_EQ(1, row.TaskCount());
    ASSERT_TRUE(row.Create(kActivexDlgTemplate, &owner));
    test::PlaceRow(row);
    ASSERT_TRUE(row.m_chkSelect.m_bEnabled);
    ASSERT_TRUE(row.m_btnInstall.IsWindowEnabled());

    std::atomic<bool> done{false};
    bool installed = false;
    std::thread worker([&] {
        installed = row.InstallPlugin(nullptr);
        done = true;
        PostMessage(nullptr, WM_NULL);
    });
    RunMessageLoop([&] { return done.load(); });
    worker.join();
    headless::RunUntilIdle();

    ASSERT_TRUE(installed);
    EXPECT_EQ("v2", test::ReadFile(settings_.driveC() / "Apps" / "office" / "office.txt"));
    EXPECT_FALSE(row.m_btnInstall.IsWindowEnabled());
    EXPECT_FALSE(row.m_chkSelect.m_bEnabled);
    EXPECT_TRUE(row.m_chkSelect.m_bDrawBox);
    EXPECT_EQ(u"已安装", row.m_btnInstall.GetWindowText());
    EXPECT_EQ(1u, row.installed);
    WString recorded;
    EXPECT_TRUE(CRegistry::Instance()->ReadVersion(u"office", recorded));
    EXPECT_EQ(u"2.0", recorded);
    EXPECT_TRUE(headless::SaveWindowPng(row, Screenshot("row_installed")));
    CRegistry::Destroy();
}

}  // namespace
}  // namespace halvex
