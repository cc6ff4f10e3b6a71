// Runs without a window ("/quiet"), in both forms: the switches, bad input refused before
// anything changes, and real runs against a server on 127.0.0.1 that end with each
// outcome (done, restart needed, failed, cancelled, a blocking program).
#include <gtest/gtest.h>

#ifndef _WIN32
#include <csignal>
#endif

#include <atomic>
#include <filesystem>
#include <optional>

#include "app/halvex_update_app.h"
#include "config/command_switches.h"
#include "config/registry_records.h"
#include "platform/console.h"
#include "platform/named_mutex.h"
#include "platform/path.h"
#include "platform/process_snapshot.h"
#include "platform/run_log.h"
#include "platform/shell_execute.h"
#include "tests/app/app_test_support.h"
#include "tests/support/install_test_support.h"
#include "tests/support/test_http_server.h"
#include "tests/ui/catalogue_test_support.h"
#include "ui/unattended_run.h"

namespace halvex {
namespace {

namespace fs = std::filesystem;
using test::PackageBuilder;
using test::ReadFile;
using test::WriteFile;

std::vector<WString> Line(std::initializer_list<const char16_t*> arguments) {
    std::vector<WString> argv{u"C:\\p\\halvexupdate.exe"};
    for (const char16_t* argument : arguments) argv.emplace_back(argument);
    return argv;
}

TEST(CommandSwitches, SwitchesBeforeTheArguments) {
    const CommandSwitches all = ParseCommandSwitches(Line({u"/QUIET", u"/norestart", u"/log", u"run.log", u"/root",
                                                           u"C:\\Apps", u"/plugins", u"qr,,pdf", u"http://s/p",
                                                           u"zh_CN/x", u"C:\\work", u""}));
    EXPECT_EQ(u"", all.error);
    EXPECT_TRUE(all.quiet && all.noRestart && !all.usage && !all.allPlugins);
    EXPECT_EQ(u"run.log", all.logFile);
    EXPECT_EQ(std::optional<WString>(u"C:\\Apps"), all.rootFolder);
    EXPECT_EQ((std::vector<WString>{u"qr", u"pdf"}), all.plugins);
    // What follows the switches is what start-up reads, the program path first.
    EXPECT_EQ(Line({u"http://s/p", u"zh_CN/x", u"C:\\work", u""}), all.arguments);

    EXPECT_TRUE(ParseCommandSwitches(Line({u"/quiet", u"/plugins", u"*", u"u", u"l", u"w", u"e"})).allPlugins);
    // A Linux log path begins with "/" too: a value is taken whole.
    EXPECT_EQ(u"/var/log/h.log",
              ParseCommandSwitches(Line({u"/quiet", u"/log", u"/var/log/h.log", u"u", u"l", u"w", u"e"})).logFile);
    // The offline copy: "/quiet" and no argument.
    const CommandSwitches offline = ParseCommandSwitches({u"D:\\pkg\\OfflineSetup.exe", u"/quiet"});
    EXPECT_EQ(u"", offline.error);
    EXPECT_EQ(std::vector<WString>{u"D:\\pkg\\OfflineSetup.exe"}, offline.arguments);
    // Without switches the windowed start is left as it was, argument count and all.
    for (const auto& argv : {Line({u"u", u"l", u"w", u"e"}), Line({u"one"}), Line({})}) {
        const CommandSwitches windowed = ParseCommandSwitches(argv);
        EXPECT_TRUE(windowed.error.empty() && !windowed.quiet && !windowed.usage);
        EXPECT_EQ(argv, windowed.arguments);
    }
    EXPECT_TRUE(ParseCommandSwitches(Line({u"/?"})).usage);
    EXPECT_EQ(kExitCodeForm == ExitCodeForm::Posix, ParseCommandSwitches(Line({u"--help"})).usage);
}

TEST(CommandSwitches, BadInputIsRefusedWithItsReason) {
    struct Case {
        std::vector<WString> argv;
        const char16_t* reason;
    };
    const Case cases[] = {
        {Line({u"/quiet", u"/silent", u"u", u"l", u"w", u"e"}), u"unknown switch /silent"},
        {Line({u"/quiet", u"u", u"l", u"w", u"e", u"/log"}), u"four arguments"},
        {Line({u"/quiet", u"/log"}), u"/log needs a value"},
        {Line({u"/quiet", u"/log", u"/root", u"C:\\R", u"u", u"l", u"w", u"e"}), u"/log needs a value"},
        {Line({u"/quiet", u"/plugins", u"", u"u", u"l", u"w", u"e"}), u"/plugins needs a value"},
        {Line({u"/quiet", u"/plugins", u",", u"u", u"l", u"w", u"e"}), u"/plugins names no plug-in"},
        {Line({u"/quiet", u"/root", u"Apps\\x", u"u", u"l", u"w", u"e"}), u"absolute folder"},
        {Line({u"/quiet", u"/root", u"C:Apps", u"u", u"l", u"w", u"e"}), u"absolute folder"},
        {Line({u"/quiet", u"/root", u"C:\\Apps\\NUL", u"u", u"l", u"w", u"e"}), u"names a device"},
        {Line({u"/quiet", u"/root", u"C:\\com1.x\\Apps", u"u", u"l", u"w", u"e"}), u"names a device"},
        {Line({u"/quiet", u"/root", u"\\\\.\\PhysicalDrive0", u"u", u"l", u"w", u"e"}), u"names a device"},
        {Line({u"/quiet", u"/root", u"\\\\?\\C:\\Apps", u"u", u"l", u"w", u"e"}), u"names a device"},
        {Line({u"/quiet", u"u", u"l", u"w"}), u"four arguments"},
        {Line({u"/quiet"}), u"four arguments"},
        {{u"D:\\pkg\\OfflineSetup.exe", u"/quiet", u"u"}, u"four arguments"},
        {Line({u"/log", u"x.log", u"u", u"l", u"w", u"e"}), u"need /quiet"},
    };
    for (const Case& c : cases) {
        const WString error = ParseCommandSwitches(c.argv).error;
        EXPECT_TRUE(Contains(error, c.reason)) << Utf16ToUtf8(c.argv.back()) << ": " << Utf16ToUtf8(error);
    }
}

TEST(CommandSwitches, ExitCodesOfBothForms) {
    struct Case {
        RunOutcome outcome;
        int windows;
        int posix;
    };
    const Case cases[] = {{RunOutcome::Done, 0, 0},       {RunOutcome::RestartNeeded, 3010, 10},
                          {RunOutcome::Cancelled, 1602, 4}, {RunOutcome::Failed, 1603, 1},
                          {RunOutcome::AnotherCopy, 1618, 3}, {RunOutcome::BadArguments, 87, 2}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.windows, ExitCodeOf(c.outcome, ExitCodeForm::Windows)) << Utf16ToUtf8(OutcomeText(c.outcome));
        EXPECT_EQ(c.posix, ExitCodeOf(c.outcome, ExitCodeForm::Posix)) << Utf16ToUtf8(OutcomeText(c.outcome));
        EXPECT_TRUE(Contains(UsageText(u"h"), Format(64, u"%d  %s\n", ExitCodeOf(c.outcome), OutcomeText(c.outcome))));
    }
}

// Start-up with switches, up to where a run would begin: what it refuses never reaches
// the run, makes no working folder and ends with its exit code and a last log line.
class QuietStart : public ::testing::Test {
protected:
    QuietStart() : root_(settings_.root().path()), work_(WindowsPathOf(root_ / "work")) {}
    void TearDown() override { LogCopyClose(); }

    std::vector<WString> Quiet(std::vector<WString> switches) const {
        std::vector<WString> argv{u"halvexupdate.exe", u"/quiet"};
        argv.insert(argv.end(), switches.begin(), switches.end());
        for (const WString& argument : {WString(u"http://127.0.0.1/p"), WString(u"zh_CN/x"), work_, WString()})
            argv.push_back(argument);
        return argv;
    }

    int Start(const std::vector<WString>& argv) {
        AppServices services = test::ObservedServices(observed_);
        services.runUnattended = [this](const LaunchParams&, const CommandSwitches&, const std::atomic<bool>&) {
            ++runs_;
            return RunOutcome::Done;
        };
        CHalvexUpdateApp app(std::move(services));
        EXPECT_FALSE(app.InitInstance(argv));
        return app.ExitCode();
    }

    test::IsolatedSettings settings_;
    fs::path root_;
    WString work_;
    test::Observed observed_;
    int runs_ = 0;
};

TEST_F(QuietStart, BadInputEndsBeforeAnyChange) {
    const WString log = WindowsPathOf(root_ / "quiet.log");
    const struct {
        std::vector<WString> argv;
        const char* reason;
    } cases[] = {
        {Quiet({u"/log", log, u"/bogus"}), "unknown switch /bogus"},
        {Quiet({u"/log", log, u"/root", u"Apps"}), "/root needs an absolute folder: Apps"},
        {Quiet({u"/log", log, u"/root", u"C:\\aux"}), "/root names a device"},
        {Quiet({u"/log", log, u"/plugins", u"/norestart"}), "/plugins needs a value"},
        {{u"halvexupdate.exe", u"/quiet", u"/log", log, u"u", u"l", u"w"}, "needs the four arguments"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExitCodeOf(RunOutcome::BadArguments), Start(c.argv)) << c.reason;
        LogCopyClose();
        const std::string text = ReadFile(root_ / "quiet.log");
        EXPECT_NE(std::string::npos, text.find(c.reason)) << text;
        EXPECT_NE(std::string::npos, text.find("unattended run ended: bad arguments, exit code " +
                                               std::to_string(ExitCodeOf(RunOutcome::BadArguments))))
            << text;
    }
    EXPECT_EQ(0, runs_);
    EXPECT_EQ(0, observed_.windows);
    EXPECT_TRUE(observed_.messageBoxes.empty());
    EXPECT_FALSE(fs::exists(root_ / "work"));
}

TEST_F(QuietStart, LogThatCannotBeWrittenFailsFirst) {
    fs::create_directories(root_ / "a-folder");
    for (const fs::path& log : {root_ / "a-folder", root_ / "no-such-folder" / "quiet.log"}) {
        EXPECT_EQ(ExitCodeOf(RunOutcome::Failed), Start(Quiet({u"/log", WindowsPathOf(log)}))) << log;
        // Even bad switches after it: the log comes first.
        EXPECT_EQ(ExitCodeOf(RunOutcome::Failed), Start(Quiet({u"/log", WindowsPathOf(log), u"/x"}))) << log;
    }
    EXPECT_FALSE(fs::exists(root_ / "no-such-folder"));
    EXPECT_EQ(0, runs_);
    EXPECT_FALSE(fs::exists(root_ / "work"));
}

// This test process holds the single-instance lock as a first copy would.
TEST_F(QuietStart, SecondCopyEndsWithItsCode) {
    ASSERT_NE(NamedMutexResult::Failed, CreateNamedMutex(CHalvexUpdateMutexName));
    EXPECT_EQ(ExitCodeOf(RunOutcome::AnotherCopy), Start(Quiet({u"/log", WindowsPathOf(root_ / "quiet.log")})));
    LogCopyClose();
    EXPECT_NE(std::string::npos, ReadFile(root_ / "quiet.log").find("another copy runs, exit code"));
    EXPECT_EQ(0, runs_);
    EXPECT_FALSE(fs::exists(root_ / "work"));
    // The windowed second copy still ends silently, with 0.
    EXPECT_EQ(0, Start(Line({u"u", u"l", WindowsPathOf(root_ / "work").c_str(), u""})));
    EXPECT_TRUE(observed_.messageBoxes.empty());
}

// Real runs: a catalogue and language texts in the current folder, packages served on
// 127.0.0.1, the install root below the test's folder.
class QuietRun : public ::testing::Test {
protected:
    QuietRun()
        : settings_(test::MachineKeys::Cryptography),
          root_(settings_.root().path()),
          current_((fs::create_directories(root_ / "run"), root_ / "run")),
          signer_(root_ / "keys", root_ / "trusted-keys"),
          setupRecord_("SETUP_RECORD", (root_ / "setup.record").string()) {}

    void SetUp() override {
        WriteFile(root_ / "run" / "language.xml", test::kLanguageXml);
        fs::create_directories(root_ / "server");
        server_.server().set_mount_point("/plugins", (root_ / "server").string());
        server_.Start();
        launch_.downloadBase = Utf8ToUtf16(server_.Url("/plugins"));
        launch_.language = u"zh_CN";
        launch_.workDir = test::InstallFolder(root_, "work");
        OpenRunLog(launch_.workDir);
        switches_.quiet = true;
        switches_.rootFolder = test::InstallFolder(root_, "Apps");
    }
    void TearDown() override {
        CRegistry::Destroy();
        // Windows removes no folder that holds an open file: the run log is closed first.
        LogOpen(WStringView());
    }

    // A package of one plain file KEY.txt.
    void Publish(const std::string& key, const std::string& content = "v2") {
        Package(key).Add({.relative = key + ".txt", .content = content, .action = "action="}).Write();
    }
    PackageBuilder Package(const std::string& key) {
        return PackageBuilder(root_ / "server" / key, root_ / "staging" / key, &signer_);
    }
    void Catalogue(const std::vector<test::CatalogueEntry>& entries) {
        WriteFile(root_ / "run" / "action.xml", test::CatalogueXml(entries));
    }
    RunOutcome Run() { return RunUnattended(launch_, switches_, stop_); }

    fs::path App(const std::string& key) const {
        return FileSystemPath(*switches_.rootFolder + u"\\RUDorezod\\" + Utf8ToUtf16(key));
    }
    bool Installed(const std::string& key) const {
        return fs::exists(App(key) / (key + ".txt")) && CRegistry::Instance()->HasPlugin(Utf8ToUtf16(key));
    }
    std::string Log() const {
        return Utf16ToUtf8(test::LogText(FileSystemPath(launch_.workDir) / "log" / "halvexupdate.log"));
    }

    test::IsolatedSettings settings_;
    fs::path root_;
    test::ScopedCurrentFolder current_;
    test::TestSigner signer_;
    test::ScopedEnv setupRecord_;
    test::TestHttpServer server_;
    LaunchParams launch_;
    CommandSwitches switches_;
    std::atomic<bool> stop_{false};
};

// The compulsory plug-in and the named one are installed, the unknown name is logged,
// and the root made is recorded: the next run takes it, and "*" then adds the rest.
TEST_F(QuietRun, InstallsCompulsoryAndNamedPlugins) {
    Catalogue({{.key = "must", .install = 1}, {.key = "qr"}, {.key = "pdf"}});
    for (const char* key : {"must", "qr", "pdf"}) Publish(key);
    switches_.plugins = {u"qr", u"nosuch"};
    EXPECT_EQ(RunOutcome::Done, Run());
    EXPECT_TRUE(Installed("must"));
    EXPECT_TRUE(Installed("qr"));
    EXPECT_FALSE(fs::exists(App("pdf")));
    EXPECT_NE(std::string::npos, Log().find("plug-in(nosuch) is not offered, passed over")) << Log();
    WString recorded;
    ASSERT_TRUE(CRegistry::Instance()->ReadSetupPath(recorded));
    EXPECT_EQ(*switches_.rootFolder + u"\\RUDorezod", recorded);

    switches_.rootFolder.reset();
    switches_.plugins.clear();
    switches_.allPlugins = true;
    EXPECT_EQ(RunOutcome::Done, Run());
    switches_.rootFolder = test::InstallFolder(root_, "Apps");
    EXPECT_TRUE(Installed("pdf"));
}

// Without administrator rights a plug-in that needs them is passed over, named or not,
// with a line when it was named; the others are installed.
TEST_F(QuietRun, PluginNeedingAdministratorRightsIsPassedOver) {
#ifdef _WIN32
    GTEST_SKIP() << "the machine's registry is made unwritable through a setting of the Linux form; "
                    "under Wine HKEY_LOCAL_MACHINE always opens for writing";
#endif
    WriteFile(root_ / "not-a-folder", "");
    const test::ScopedEnv machine("HALVEX_MACHINE_REGISTRY", (root_ / "not-a-folder" / "machine.db").string());
    ASSERT_FALSE(HasAdminRights());
    Catalogue({{.key = "dog", .type = 1}, {.key = "qr"}});
    Publish("dog");
    Publish("qr");
    switches_.plugins = {u"dog", u"qr"};
    EXPECT_EQ(RunOutcome::Done, Run());
    EXPECT_TRUE(Installed("qr"));
    EXPECT_FALSE(fs::exists(App("dog")));
    EXPECT_NE(std::string::npos, Log().find("plug-in(dog) needs administrator rights, passed over")) << Log();
}

// A setup program asking for a restart, then a plug-in that fails: each run ends with its
// outcome, and what could be installed beside them is.
TEST_F(QuietRun, RestartNeededAndFailedPlugin) {
#ifdef _WIN32
    const std::string restartProgram = test::SetupProgram();  // ends with SETUP_EXIT_CODE
#else
    const std::string restartProgram = "#!/bin/sh\ntouch \"$SETUP_RECORD\"\nexit 194\n";  // 3010 in 8 bits
#endif
    const test::ScopedEnv exitCode("SETUP_EXIT_CODE", "3010");
    Package("setup")
        .Add({.relative = test::Exe("setup"), .content = restartProgram, .action = "action=@filename@", .sign = true})
        .Write();
    Publish("qr");
    Catalogue({{.key = "setup", .install = 1}, {.key = "qr"}});
    switches_.plugins = {u"qr"};
    EXPECT_EQ(RunOutcome::RestartNeeded, Run());
    EXPECT_TRUE(fs::exists(root_ / "setup.record"));
    EXPECT_TRUE(CRegistry::Instance()->HasPlugin(u"setup"));
    EXPECT_TRUE(Installed("qr"));

    Package("broken").Add({.relative = "b.txt", .content = "b", .action = "action=", .brokenArchive = true}).Write();
    Publish("pdf");
    Catalogue({{.key = "broken", .install = 1}, {.key = "pdf"}});
    switches_.plugins = {u"pdf"};
    EXPECT_EQ(RunOutcome::Failed, Run());
    EXPECT_FALSE(CRegistry::Instance()->HasPlugin(u"broken"));
    EXPECT_TRUE(Installed("pdf"));
    EXPECT_NE(std::string::npos, Log().find("the activex(broken) update failed")) << Log();
    EXPECT_NE(std::string::npos, Log().find("plug-ins not installed: broken")) << Log();
}

// A stop request while the first file of the second plug-in downloads: the first plug-in
// stays installed, the second file is not fetched, the third plug-in is not begun, and
// the run is cancelled.
TEST_F(QuietRun, StopRequestCancelsTheRun) {
    Catalogue({{.key = "first", .install = 1}, {.key = "second", .install = 1}, {.key = "third", .install = 1}});
    Publish("first");
    Package("second")
        .Add({.relative = "a.txt", .content = "a", .action = "action="})
        .Add({.relative = "b.txt", .content = "b", .action = "action="})
        .Write();
    Publish("third");
    // The handler keeps the flag for the rest of the process.
    static std::atomic<bool> stop{false};
    WatchStopRequests(stop);
    server_.server().set_pre_routing_handler([](const httplib::Request& request, httplib::Response&) {
        if (request.path.find("second/a.txt.acm") != std::string::npos) {
#ifdef _WIN32
            // A console event would reach every process of the test's console: the flag
            // is set as the console handler sets it.
            stop = true;
#else
            std::raise(SIGTERM);
#endif
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    EXPECT_EQ(RunOutcome::Cancelled, RunUnattended(launch_, switches_, stop));
    EXPECT_TRUE(stop.load());
    EXPECT_TRUE(Installed("first"));
    EXPECT_FALSE(CRegistry::Instance()->HasPlugin(u"second"));
    EXPECT_FALSE(fs::exists(App("second") / "b.txt"));
    EXPECT_EQ(std::string::npos, Log().find("activex(third)")) << Log();
    EXPECT_NE(std::string::npos, Log().find("install run cancelled")) << Log();
}

// A blocking program: the run ends before anything is made or recorded.
TEST_F(QuietRun, BlockingProgramEndsTheRunWithoutInstalling) {
    Catalogue({{.key = "must", .install = 1}});
    Publish("must");
    const fs::path word = root_ / "WINWORD.EXE";
#ifdef _WIN32
    WriteFile(word, test::SignedBytes("setup", "unsigned"));  // sleeps as long as its argument says
    const test::ScopedEnv noRecord("SETUP_RECORD", "");
#else
    fs::copy_file("/bin/sleep", word);
    test::MakeExecutable(word);
#endif
    ShellExecuteInfo start;
    start.mask = kSeeMaskNoCloseProcess;
    start.file = WindowsPathOf(word);
    start.parameters = u"30";
    ASSERT_TRUE(ShellExecuteExW(start));
    ASSERT_TRUE(test::WaitUntil([] {
        for (const ProcessEntry& process : SnapshotProcesses())
            if (ToUpperAscii(process.exeFile) == u"WINWORD.EXE") return true;
        return false;
    }));

    EXPECT_EQ(RunOutcome::Failed, Run());
    test::KillProcess(start.process.pid());
    EXPECT_FALSE(fs::exists(App("must")));
    WString recorded;
    EXPECT_FALSE(CRegistry::Instance()->ReadSetupPath(recorded));
    EXPECT_NE(std::string::npos, Log().find("blocking programs running: \"Microsoft Word\"")) << Log();
}

}  // namespace
}  // namespace halvex
