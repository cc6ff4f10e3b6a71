// The process guard: the table of blocking programs, and a real process named like the
// word processor that stops a run until it has ended. A process of that name blocks every
// install run on the machine, so these tests run alone.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include "tests/ui/main_window_test_support.h"
#include "ui/install_run.h"

extern char** environ;

namespace halvex {
namespace {

namespace fs = std::filesystem;
using test::DialogItemText;

TEST(ProcessGuard, TableOrderAndSubstrings) {
    struct Case {
        const char16_t* processes;
        const char16_t* texts;
    };
    const Case cases[] = {
        {u"SYSTEMD BASH ", u""},
        {u"BASH XEXCEL.EXE WINWORD.EXE ", u"\"Microsoft Word\" \"Microsoft Excel\" "},
        {u"OUTLOOK.EXE ", u"Microsoft Outlook "},
        {u"KELPO_ASSISTANCE.EXE SOGOUEXPLORER.EXE 360SE.EXE ",
         u"\"\u7CBE\u7075\u7A0B\u5E8F\" \"360 Browser\" \"sogou Browser\" "},
        {u"POWERPNT.EXE IEXPLORE.EXE ", u"\"Microsoft PowerPoint\" \"IE Browser\" "},
    };
    for (const Case& c : cases) EXPECT_EQ(c.texts, BlockingProgramTexts(c.processes)) << Utf16ToUtf8(c.processes);
}

class ProcessGuardRun : public test::MainWindowTest {};

// A word processor running: the message names it and no run starts; once it has ended,
// start works.
TEST_F(ProcessGuardRun, BlockingProgramStopsTheRunUntilItHasEnded) {
    WriteCatalogue({{.key = "qr"}});
    Package("qr").Add({.relative = "qr.js", .content = "qr v2", .action = "action="}).Write();
    RecordInstallRoot();

    const fs::path word = root_ / "WINWORD.EXE";
    fs::copy_file("/bin/sleep", word);
    test::MakeExecutable(word);
    const std::string program = word.string();
    char* const argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("30"), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(0, posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ));
    ASSERT_TRUE(test::WaitUntil([] { return Contains(FindBlockingPrograms(), u"\"Microsoft Word\" "); }));

    CHalvexUpdateDlg dlg;
    Launch(dlg);
    RunModal(dlg, [&] {
        CActivexDlg& qr = *dlg.selectRows[0];
        ClickNow(qr.m_chkSelect);
        WString header, body;
        headless::WhenIdle([&] {
            header = DialogItemText(test::ActiveWindow(), IDC_MSG_HEADER);
            body = DialogItemText(test::ActiveWindow(), IDC_MSG_BODY);
            headless::Key(VK_RETURN);
        });
        ClickNow(dlg.m_btnStart);
        EXPECT_EQ(u"Note", header);
        EXPECT_EQ(u"Please close:\n\n  \"Microsoft Word\" ", body);
        EXPECT_EQ(0u, qr.installed);
        EXPECT_FALSE(fs::exists(App("qr")));

        // The user closes the word processor and starts again.
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = 0;
        ClickNow(dlg.m_btnStart);
        EXPECT_EQ(1u, qr.installed);
        dlg.EndDialog(IDCANCEL);
    });
    if (pid != 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    EXPECT_EQ("qr v2", test::ReadFile(App("qr") / "qr.js"));
    CRegistry::Destroy();
}

}  // namespace
}  // namespace halvex
