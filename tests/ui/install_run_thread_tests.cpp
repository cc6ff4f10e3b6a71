// Install runs of the main window on the headless backend: the worker thread installs
// the rows from real package folders (offline, or from a server on 127.0.0.1) while the
// user-interface thread runs the progress dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "tests/support/test_http_server.h"
#include "tests/ui/main_window_test_support.h"
#include "ui/install_run.h"

namespace halvex {
namespace {

namespace fs = std::filesystem;
using test::CatalogueEntry;
using test::DialogItemText;

class InstallRun : public test::MainWindowTest {
protected:
    // Runs `action` at the first idle moment at which `ready` holds (asked again at every
    // idle moment until then). After ten seconds the test fails and the open dialog is
    // closed with Escape instead.
    static void WhenIdleAndReady(std::function<bool()> ready, std::function<void()> action,
                                 std::chrono::steady_clock::time_point deadline =
                                     std::chrono::steady_clock::now() + std::chrono::seconds(10)) {
        headless::WhenIdle([ready, action, deadline] {
            if (ready()) {
                action();
            } else if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "the awaited moment did not come";
                headless::Key(VK_ESCAPE);
            } else {
                WhenIdleAndReady(ready, action, deadline);
            }
        });
    }
    std::size_t LogIndex(const std::string& message) const {
        const std::vector<std::string> lines = Log();
        return static_cast<std::size_t>(std::find(lines.begin(), lines.end(), message) - lines.begin());
    }
    // The lines the registration program has written so far.
    std::size_t Registrations() const {
        const fs::path record = root_ / "regsvr32.record";
        return fs::exists(record) ? test::Lines(test::ReadFile(record)).size() : 0;
    }
    // Serves root/server under "/plugins", calling `beforeAnswer` with each request's
    // path first (where a test holds or cancels the run).
    void ServePackages(test::TestHttpServer& server, std::function<void(const std::string&)> beforeAnswer) {
        server.server().Get(R"(/plugins/(.*))", [this, beforeAnswer](const httplib::Request& request,
                                                                       httplib::Response& response) {
            const std::string relative = request.matches[1];
            beforeAnswer(relative);
            const fs::path file = root_ / "server" / relative;
            if (!fs::is_regular_file(file)) {
                response.status = 404;
                return;
            }
            response.set_content(test::ReadFile(file), "application/octet-stream");
        });
    }
    std::size_t Count(const std::string& message) const {
        const std::vector<std::string> lines = Log();
        return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), message));
    }
};

TEST_F(InstallRun, FirstRunAsksForTheInstallRootAndCancellingStartsNothing) {
    WriteCatalogue({{.key = "qr"}, {.key = "tool"}});
    Package("qr").Add({.relative = "qr.js", .content = "qr v2", .action = "action="}).Write();
    Package("tool").Add({.relative = "tool.txt", .content = "tool", .action = "action="}).Write();
    CHalvexUpdateDlg dlg;
    Launch(dlg);
    RunModal(dlg, [&] {
        ASSERT_FALSE(dlg.hasSetupKey);
        CActivexDlg& qr = *dlg.selectRows[0];
        ClickNow(qr.m_chkSelect);
        ASSERT_TRUE(qr.IsTicked());

        // The install path dialog, cancelled: nothing starts, nothing is recorded.
        WString asked;
        headless::WhenIdle([&] {
            asked = DialogItemText(test::ActiveWindow(), IDC_SETUP_PATH);
            headless::Key(VK_ESCAPE);
        });
        ClickNow(dlg.m_btnStart);
        EXPECT_EQ(u"C:\\Program Files\\RUDorezod", asked);
        EXPECT_FALSE(dlg.hasSetupKey);
        EXPECT_EQ(0, qr.TaskCount());
        EXPECT_EQ(0u, Count(" begin to update the activex(qr)"));

        // The next start asks again; the proposal accepted, the ticked row is installed.
        asked.clear();
        headless::WhenIdle([&] {
            asked = DialogItemText(test::ActiveWindow(), IDC_SETUP_PATH);
            headless::Key(VK_RETURN);
        });
        ClickNow(dlg.m_btnStart);
        EXPECT_EQ(u"C:\\Program Files\\RUDorezod", asked);
        EXPECT_TRUE(dlg.hasSetupKey);
        EXPECT_EQ(u"C:\\Program Files\\RUDorezod", dlg.setupPath);
        EXPECT_EQ(1u, qr.installed);
        EXPECT_EQ(0u, dlg.selectRows[1]->installed);
        dlg.EndDialog(IDCANCEL);
    });
    const fs::path installRoot = settings_.driveC() / "Program Files" / "RUDorezod";
    EXPECT_EQ("qr v2", test::ReadFile(installRoot / "qr" / "qr.js"));
    EXPECT_FALSE(fs::exists(installRoot / "tool"));
    WString recorded;
    EXPECT_TRUE(CRegistry::Instance()->ReadSetupPath(recorded));
    EXPECT_EQ(u"C:\\Program Files\\RUDorezod", recorded);
    EXPECT_EQ("2.0", RecordedVersion("qr"));
    EXPECT_EQ("", RecordedVersion("tool"));
    CRegistry::Destroy();
}

// The typical run: a compulsory plug-in out of date and an optional one missing; then a
// second start with everything current, and a reinstall through a row's button.
TEST_F(InstallRun, TypicalRunThenEverythingCurrentThenReinstallOfOneRow) {
    test::TestSigner signer(root_ / "keys", root_ / "trusted-keys");
    WriteCatalogue({{.key = "office", .install = 1, .update = 1}, {.key = "qr"}});
    Package("office", &signer)
        .Add({.relative = "bin/officectl.dll", .content = "office v2", .action = "action=regsvr32 /s @filename@",
              .sign = true})
        .Add({.relative = "readme.txt", .content = "read me", .action = "action="})
        .Write();
    Package("qr").Add({.relative = "qr.js", .content = "qr v2", .action = "action="}).Write();
    RecordInstallRoot({{"office", "1.0"}});
    test::WriteFile(App("office") / "readme.txt", "read me");  // one of the two files is current

    {
        CHalvexUpdateDlg dlg;
        Launch(dlg);
        RunModal(dlg, [&] {
            ASSERT_EQ(1u, dlg.mustRows.size());
            ASSERT_EQ(1u, dlg.selectRows.size());
            CActivexDlg& office = *dlg.mustRows[0];
            CActivexDlg& qr = *dlg.selectRows[0];
            ASSERT_EQ(1u, office.needsUpdate);
            ASSERT_TRUE(office.IsTicked());
            ClickNow(qr.m_chkSelect);
            int tasks = 0;
            EXPECT_EQ(2, dlg.CountSelected(tasks));
            EXPECT_EQ(3, tasks);  // two archives (file and signature) and one

            ClickNow(dlg.m_btnStart);
            EXPECT_EQ(1u, office.installed);
            EXPECT_EQ(0u, office.needsUpdate);
            EXPECT_EQ(1u, qr.installed);
            EXPECT_EQ(u"Reinstall", office.m_btnInstall.GetWindowText());
            EXPECT_EQ(u"Reinstall", qr.m_btnInstall.GetWindowText());
            EXPECT_FALSE(qr.m_chkSelect.m_bEnabled);
            EXPECT_TRUE(headless::SaveWindowPng(dlg, Screenshot("main_window_after_run")));

            // Nothing left to do: start does nothing.
            const std::size_t lines = Log().size();
            ClickNow(dlg.m_btnStart);
            EXPECT_EQ(lines, Log().size());
            EXPECT_EQ(0, dlg.CountSelected(tasks));
            ClickNow(dlg.m_btnCancel);
        });
    }
    EXPECT_EQ("office v2", test::ReadFile(App("office") / "bin" / "officectl.dll"));
    EXPECT_EQ("qr v2", test::ReadFile(App("qr") / "qr.js"));
    EXPECT_EQ("2.0", RecordedVersion("office"));
    EXPECT_EQ("2.0", RecordedVersion("qr"));
    // The registration program is started and not waited for: its line comes when it comes.
    EXPECT_TRUE(test::WaitUntil([&] { return Registrations() == 1; }));
    EXPECT_LT(LogIndex(" begin to update the activex(office)"), LogIndex("the activex(office) update success"));
    EXPECT_LT(LogIndex("the activex(office) update success"), LogIndex(" begin to update the activex(qr)"));
    EXPECT_LT(LogIndex(" begin to update the activex(qr)"), LogIndex("the activex(qr) update success"));
    EXPECT_LT(LogIndex("the activex(qr) update success"), Log().size());
    EXPECT_EQ(1u, Count("file(officectl.dll) copy success"));

    // The next start of the program: both current. The row's button installs office
    // again (run and register, no download) without asking for the install root.
    CHalvexUpdateDlg again;
    Launch(again);
    RunModal(again, [&] {
        CActivexDlg& office = *again.mustRows[0];
        ASSERT_EQ(1u, office.installed);
        ASSERT_EQ(0u, office.needsUpdate);
        ASSERT_EQ(0, office.TaskCount());
        ASSERT_TRUE(office.m_btnInstall.IsWindowEnabled());
        ClickNow(office.m_btnInstall);
        EXPECT_EQ(office.GetSafeHwnd(), reinterpret_cast<HWND>(again.currentRow->GetSafeHwnd()));
        EXPECT_TRUE(again.reinstallOne);
        headless::Key(VK_ESCAPE);
    });
    EXPECT_EQ(2u, Count(" begin to update the activex(office)"));
    EXPECT_EQ(2u, Count("the activex(office) update success"));
    EXPECT_EQ(1u, Count("file(officectl.dll) copy success"));
    EXPECT_TRUE(test::WaitUntil([&] { return Registrations() == 2; }));
    EXPECT_EQ(2u, Registrations());
    CRegistry::Destroy();
}

// A plug-in whose archive is corrupted fails and keeps its earlier record; the run goes on
// with the next row, and the window stays usable.
TEST_F(InstallRun, FailingPlugInKeepsItsRecordAndTheRunGoesOn) {
    WriteCatalogue({{.key = "office", .install = 1, .update = 1}, {.key = "qr"}});
    Package("office").Add({.relative = "office.txt", .content = "office v2", .action = "action=", .brokenArchive = true})
        .Write();
    Package("qr").Add({.relative = "qr.js", .content = "qr v2", .action = "action="}).Write();
    RecordInstallRoot({{"office", "1.0"}});
    test::WriteFile(App("office") / "office.txt", "office v1");

    CHalvexUpdateDlg dlg;
    Launch(dlg);
    RunModal(dlg, [&] {
        CActivexDlg& office = *dlg.mustRows[0];
        CActivexDlg& qr = *dlg.selectRows[0];
        ClickNow(qr.m_chkSelect);
        ClickNow(dlg.m_btnStart);
        EXPECT_EQ(1u, office.needsUpdate);
        EXPECT_EQ(1u, qr.installed);
        EXPECT_EQ(dlg.GetSafeHwnd(), test::ActiveWindow());
        ClickNow(dlg.m_btnClose);
    });
    EXPECT_EQ("1.0", RecordedVersion("office"));
    EXPECT_EQ("office v1", test::ReadFile(App("office") / "office.txt"));
    EXPECT_EQ("2.0", RecordedVersion("qr"));
    EXPECT_EQ(1u, Count("the activex(office) update failed"));
    EXPECT_EQ(1u, Count("the activex(qr) update success"));
    CRegistry::Destroy();
}

// Cancel while the first of three plug-ins downloads: it completes, the other two are
// not started, and the message of "msg12" has been shown.
TEST_F(InstallRun, CancelDuringTheFirstOfThreeStopsBeforeTheNext) {
    WriteCatalogue({{.key = "p1"}, {.key = "p2"}, {.key = "p3"}});
    for (const std::string key : {"p1", "p2", "p3"})
        test::PackageBuilder(root_ / "server" / key, root_ / "staging" / key, nullptr)
            .Add({.relative = key + ".txt", .content = key, .action = "action="})
            .Write();
    RecordInstallRoot();

    // The server holds back the first archive until the user has cancelled.
    std::atomic<HWND> mainWindow{nullptr};
    std::promise<void> cancelled;
    std::shared_future<void> gate = cancelled.get_future().share();
    std::atomic<bool> held{false};
    test::TestHttpServer server;
    ServePackages(server, [&](const std::string& relative) {
        if (relative == "p1/p1.txt.acm" && !held.exchange(true)) {
            PostMessage(mainWindow.load(), WM_CANCEL_RUN, 0, 0);  // the progress dialog's Cancel
            gate.wait_for(std::chrono::seconds(20));
        }
    });
    server.Start();

    CHalvexUpdateDlg dlg;
    dlg.SetLaunchParams(false, Utf8ToUtf16(server.Url("/plugins")), u"zh_CN",
                        FromPosixPath((root_ / "work").string()), u"", u"");
    WString shown;
    RunModal(dlg, [&] {
        ASSERT_EQ(3u, dlg.selectRows.size());
        mainWindow = dlg.GetSafeHwnd();
        ClickNow(dlg.m_chkSelectAll);
        WhenIdleAndReady([&] { return dlg.cancelRequested.load(); },
                         [&] {
                             shown = test::ChildTexts(test::ActiveWindow()).empty() ? WString()
                                                                                     : test::ChildTexts(test::ActiveWindow())[0];
                             cancelled.set_value();
                             headless::Key(VK_RETURN);
                         });
        ClickNow(dlg.m_btnStart);
        EXPECT_EQ(1u, dlg.selectRows[0]->installed);
        EXPECT_EQ(0u, dlg.selectRows[1]->installed);
        EXPECT_EQ(0u, dlg.selectRows[2]->installed);
        dlg.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(u"The run stops after this plug-in", shown);
    EXPECT_EQ("p1", test::ReadFile(App("p1") / "p1.txt"));
    EXPECT_FALSE(fs::exists(App("p2")));
    EXPECT_FALSE(fs::exists(App("p3")));
    EXPECT_EQ("2.0", RecordedVersion("p1"));
    EXPECT_EQ("", RecordedVersion("p2"));
    EXPECT_EQ(1u, Count("the activex(p1) update success"));
    EXPECT_EQ(0u, Count(" begin to update the activex(p2)"));
    EXPECT_EQ(1u, Count("install run cancelled"));
    CRegistry::Destroy();
}

// A one-plug-in run (a row's install button) whose first download stalls: Enter leaves
// the progress dialog up, Space on its Cancel asks to stop, and the install stops after
// the file in hand, leaving the plug-in as it was. The window then closes normally.
TEST_F(InstallRun, OnePlugInRunKeysAndCancelStopAfterTheFileInHand) {
    WriteCatalogue({{.key = "big", .install = 1, .update = 1}});
    test::PackageBuilder(root_ / "server" / "big", root_ / "staging" / "big", nullptr)
        .Add({.relative = "one.txt", .content = "one", .action = "action="})
        .Add({.relative = "two.txt", .content = "two", .action = "action="})
        .Write();
    RecordInstallRoot({{"big", "1.0"}});

    std::promise<void> released;
    std::shared_future<void> gate = released.get_future().share();
    std::atomic<bool> stalled{false};
    test::TestHttpServer server;
    ServePackages(server, [&](const std::string& relative) {
        if (relative == "big/one.txt.acm") {
            stalled = true;
            gate.wait_for(std::chrono::seconds(20));
        }
    });
    server.Start();

    CHalvexUpdateDlg dlg;
    dlg.SetLaunchParams(false, Utf8ToUtf16(server.Url("/plugins")), u"zh_CN",
                        FromPosixPath((root_ / "work").string()), u"", u"");
    HWND progress = nullptr;
    bool openAfterEnter = false;
    WString shown;
    RunModal(dlg, [&] {
        ASSERT_EQ(1u, dlg.mustRows.size());
        WhenIdleAndReady([&] { return stalled.load(); },
                         [&] {
                             progress = test::ActiveWindow();
                             headless::Key(VK_RETURN);
                             headless::WhenIdle([&] {
                                 openAfterEnter = halvex::IsWindowVisible(progress) && test::ActiveWindow() == progress;
                                 if (!openAfterEnter) {
                                     released.set_value();
                                     return;
                                 }
                                 headless::Key(VK_SPACE);  // on Cancel: the stop message box
                                 headless::WhenIdle([&] {
                                     const auto texts = test::ChildTexts(test::ActiveWindow());
                                     if (!texts.empty()) shown = texts[0];
                                     released.set_value();
                                     headless::Key(VK_RETURN);
                                 });
                             });
                         });
        ClickNow(dlg.mustRows[0]->m_btnInstall);
        EXPECT_FALSE(halvex::IsWindow(progress));
        EXPECT_EQ(1u, dlg.mustRows[0]->needsUpdate);
        headless::Key(VK_ESCAPE);
    });
    EXPECT_TRUE(openAfterEnter);
    EXPECT_EQ(u"The run stops after this plug-in", shown);
    EXPECT_TRUE(dlg.cancelRequested.load());
    EXPECT_EQ(1u, Count("file(one.txt) download success!"));
    EXPECT_EQ(1u, Count("install stopped before file(two.txt)"));
    EXPECT_EQ(0u, Count("begin to download file(two.txt)"));
    EXPECT_FALSE(fs::exists(App("big") / "one.txt"));
    EXPECT_EQ("1.0", RecordedVersion("big"));
    CRegistry::Destroy();
}

// A setup program that does not end: the progress dialog names it and stays responsive,
// Escape (its Cancel) says at once that the run stops when the program ends, and the run
// stops then: the plug-in's next program is not started, nor the next plug-in.
TEST_F(InstallRun, CancelWhileASetupProgramRunsStopsWhenItEnds) {
    WriteCatalogue({{.key = "p1"}, {.key = "p2"}});
    const test::TestSigner signer(root_ / "keys", root_ / "trusted-keys");
    Package("p1", &signer)
        .Add({.relative = "wait.sh", .content = test::WaitingProgram(), .action = "action=@filename@", .sign = true})
        .Add({.relative = "next.sh", .content = "#!/bin/sh\ntouch next-ran\n", .action = "action=@filename@", .sign = true})
        .Write();
    Package("p2").Add({.relative = "p2.txt", .content = "p2", .action = "action="}).Write();
    RecordInstallRoot();

    CHalvexUpdateDlg dlg;
    Launch(dlg);
    WString waiting;
    WString acknowledged;
    WString box;
    RunModal(dlg, [&] {
        ClickNow(dlg.m_chkSelectAll);
        WhenIdleAndReady([&] { return dlg.progressDlg != nullptr && dlg.progressDlg->ProgramWaitedFor() == u"wait.sh"; },
                         [&] {
                             waiting = dlg.progressDlg->m_stcStatus.GetWindowText();
                             headless::Key(VK_ESCAPE);
                             headless::WhenIdle([&] {
                                 acknowledged = dlg.progressDlg->m_stcStatus.GetWindowText();
                                 const auto texts = test::ChildTexts(test::ActiveWindow());
                                 if (!texts.empty()) box = texts[0];
                                 test::WriteFile(App("p1") / "go", "go");
                                 headless::Key(VK_RETURN);
                             });
                         });
        ClickNow(dlg.m_btnStart);
        dlg.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(u"Waiting for wait.sh", waiting);
    EXPECT_EQ(u"Stopping once wait.sh has ended", acknowledged);
    EXPECT_EQ(u"The run stops after this plug-in", box);
    EXPECT_EQ("done\n", test::ReadFile(App("p1") / "done"));
    EXPECT_FALSE(fs::exists(App("p1") / "next-ran"));
    EXPECT_EQ("", RecordedVersion("p1"));
    EXPECT_FALSE(fs::exists(App("p2")));
    EXPECT_EQ(0u, Count(" begin to update the activex(p2)"));
    EXPECT_EQ(1u, Count("install run cancelled"));
    CRegistry::Destroy();
}

}  // namespace
}  // namespace halvex
