// Installing plug-ins from a real HTTP server on 127.0.0.1 and from an offline folder:
// download, unpack, check, copy, run and register, and what each failure leaves behind.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>

#include "config/registry_records.h"
#include "engine/plugin_install.h"
#include "engine/update_engine.h"
#include "tests/engine/install_test_support.h"
#include "tests/engine/test_http_server.h"

namespace halvex {
namespace {

using test::Lines;
using test::LogMessages;
using test::PackageBuilder;
using test::ReadFile;
using test::RecordingProgress;
using test::WaitUntil;
using test::WriteFile;
namespace fs = std::filesystem;

using File = PackageBuilder::File;

class RecordingControls : public PluginRowControls {
public:
    void SetInstallButtonEnabled(bool enabled) override { buttonEnabled = enabled; }
    void SetInstallButtonText(WStringView text) override { label = Utf16ToUtf8(text); }
    void SetCheckBoxEnabled(bool enabled, bool drawn) override {
        checkEnabled = enabled;
        boxDrawn = drawn;
    }
    void SetCheckBoxTicked(bool value) override { ticked = value; }
    bool buttonEnabled = true;
    bool checkEnabled = true;
    bool boxDrawn = false;
    bool ticked = false;
    std::string label;
};

class InstallTest : public ::testing::Test {
protected:
    InstallTest()
        : root_(settings_.root().path()),
          signer_(root_ / "keys", root_ / "trusted-keys"),
          setupRecord_("SETUP_RECORD", (root_ / "setup.record").string()),
          regsvr32Record_("REGSVR32_RECORD", (root_ / "regsvr32.record").string()),
          regsvr32_("HALVEX_REGSVR32", (root_ / "regsvr32.sh").string()) {}

    void SetUp() override {
        LogOpen(FromPosixPath((root_ / "halvexupdate.log").string()));
        WriteFile(root_ / "regsvr32.sh", test::kRegsvr32Script);
        test::MakeExecutable(root_ / "regsvr32.sh");
        ASSERT_TRUE(CRegistry::Instance()->CreateKey());
    }

    void TearDown() override { CRegistry::Destroy(); }

    // Serves root/server under /plugins and records the paths asked for.
    void StartServer() {
        fs::create_directories(root_ / "server");
        server_.server().set_mount_point("/plugins", (root_ / "server").string());
        server_.server().set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
            std::lock_guard<std::mutex> lock(requestsMutex_);
            requests_.push_back(request.path);
            return httplib::Server::HandlerResponse::Unhandled;
        });
        server_.Start();
    }

    std::vector<std::string> Requests() {
        std::lock_guard<std::mutex> lock(requestsMutex_);
        return requests_;
    }

    PackageBuilder Package(const std::string& key) { return PackageBuilder(root_ / "server" / key, root_ / "staging" / key, &signer_); }
    PackageBuilder OfflinePackage(const std::string& key) {
        return PackageBuilder(settings_.driveC() / "offline" / key, root_ / "staging" / key, &signer_);
    }

    WString Base() const { return Utf8ToUtf16(server_.Url("/plugins")); }

    // An engine of the plug-in `key`, its manifest fetched and parsed.
    void Prepare(CUpdateEngine& engine, const std::string& key) {
        engine.Setup(false, Base() + u"/" + Utf8ToUtf16(key), u"C:\\Apps\\" + Utf8ToUtf16(key), u"C:\\work", u"/im");
        ASSERT_TRUE(engine.FetchManifest());
        ASSERT_TRUE(engine.ParseManifest());
    }

    fs::path App(const std::string& key) const { return settings_.driveC() / "Apps" / key; }
    fs::path Posix(WStringView windowsPath) const { return ToPosixPath(windowsPath); }

    std::vector<std::string> Log() const { return LogMessages(root_ / "halvexupdate.log"); }
    bool Logged(const std::string& message) const {
        for (const std::string& line : Log())
            if (line == message) return true;
        return false;
    }
    // The messages from the first line equal to `first` on.
    std::vector<std::string> LogFrom(const std::string& first) const {
        std::vector<std::string> lines = Log();
        auto at = std::find(lines.begin(), lines.end(), first);
        std::vector<std::string> rest(at, lines.end());
        if (!rest.empty() && rest.back().empty()) rest.pop_back();
        return rest;
    }

    std::string SetupRecord() const { return ReadFile(root_ / "setup.record"); }
    std::vector<std::string> Registrations() const { return Lines(ReadFile(root_ / "regsvr32.record")); }

    test::IsolatedSettings settings_;
    fs::path root_;
    test::TestSigner signer_;
    test::ScopedEnv setupRecord_;
    test::ScopedEnv regsvr32Record_;
    test::ScopedEnv regsvr32_;
    test::TestHttpServer server_;
    std::mutex requestsMutex_;
    std::vector<std::string> requests_;
};

std::vector<UINT> Stages(int tasks) {
    std::vector<UINT> stages;
    for (UINT message : {WM_PROGRESS_DOWNLOAD, WM_PROGRESS_UNCOMPRESS, WM_PROGRESS_COPY})
        stages.insert(stages.end(), tasks, message);
    return stages;
}

TEST_F(InstallTest, InstallsAPluginOfSeveralFilesInSubfolders) {
    StartServer();
    Package("sample")
        .Add({.relative = "bin/sample.dll", .content = "COM server 2", .action = "action=regsvr32 /s @filename@",
              .sign = true, .legacySignature = true})
        .Add({.relative = "my setup.sh", .content = test::kSetupScript, .action = "action=@filename@ /quiet /server:IP false",
              .sign = true})
        .Add({.relative = "docs/deep/readme.txt", .content = "new readme", .action = "action="})
        .Write();
    WriteFile(App("sample") / "docs/deep/readme.txt", "old readme");

    auto row = std::make_unique<CActivexRowState>();
    RecordingControls controls;
    row->SetControls(&controls);
    row->SetInfo(false, u"sample", u"Sample", u"A sample", u"2.0", 2, 2, 0, false);
    row->SetPaths(Base(), u"C:\\work", u"C:\\Apps", u"/im");
    ASSERT_EQ(0u, row->unavailable);
    ASSERT_EQ(5, row->TaskCount());
    const fs::path tempDir = Posix(row->engine->tempDir);

    RecordingProgress progress;
    ASSERT_TRUE(row->InstallPlugin(&progress));

    // Files in place, the old one replaced.
    EXPECT_EQ("COM server 2", ReadFile(App("sample") / "bin/sample.dll"));
    EXPECT_TRUE(fs::exists(App("sample") / "bin/sample.dll.minisig"));
    EXPECT_EQ(test::kSetupScript, ReadFile(App("sample") / "my setup.sh"));
    EXPECT_EQ("new readme", ReadFile(App("sample") / "docs/deep/readme.txt"));
    EXPECT_FALSE(fs::exists(App("sample") / "docs/deep/readme.txt.partial"));
    // The setup program ran in the plug-in's folder, its parameters edited, and was
    // waited for: its record is complete when the install returns.
    EXPECT_EQ(App("sample").string() + "\n/quiet\n/server:http://127.0.0.1:" + std::to_string(server_.port()) + "\n",
              SetupRecord());
    // The COM server was handed to the registration program (not waited for).
    ASSERT_TRUE(WaitUntil([&] { return !Registrations().empty(); }));
    EXPECT_EQ(std::vector<std::string>{"/s\tC:\\Apps\\sample\\bin\\sample.dll"}, Registrations());

    // Messages, registry record and the row's new state.
    std::vector<UINT> expected{WM_PROGRESS_PLUGIN};
    for (UINT m : Stages(5)) expected.push_back(m);
    expected.push_back(WM_PROGRESS_RUN);
    expected.push_back(WM_PROGRESS_DONE);
    EXPECT_EQ(expected, progress.messages);
    EXPECT_EQ(std::vector<std::string>{"Sample"}, progress.names);
    WString recorded;
    EXPECT_TRUE(CRegistry::Instance()->ReadVersion(u"sample", recorded));
    EXPECT_EQ(u"2.0", recorded);
    EXPECT_EQ(1u, row->installed);
    EXPECT_EQ(0u, row->needsUpdate);
    EXPECT_FALSE(controls.buttonEnabled);
    EXPECT_FALSE(controls.checkEnabled);
    EXPECT_TRUE(controls.boxDrawn);
    EXPECT_EQ("已安装", controls.label);

    // Only empty folders stay in the temporary folder; it goes with the engine.
    ASSERT_TRUE(fs::exists(tempDir / "bin"));
    row.reset();
    EXPECT_FALSE(fs::exists(tempDir));
}

TEST_F(InstallTest, InstallsOfflineFromThePackageFolder) {
    OfflinePackage("sample")
        .Add({.relative = "bin/sample.dll", .content = "COM server", .action = "action=regsvr32 @filename@", .sign = true})
        .Add({.relative = "tools/setup.sh", .content = test::kSetupScript, .action = "action=@filename@ /offline",
              .sign = true})
        .Write();
    CActivexRowState row;
    row.SetInfo(true, u"sample", u"Sample", u"", u"1.5", 1, 1, 0, false);
    row.SetPaths(u"C:\\offline\\", u"C:\\work", u"C:\\Apps", u"/im");
    EXPECT_EQ(u"C:\\offline\\sample", row.downloadRoot);
    ASSERT_EQ(4, row.TaskCount());
    ASSERT_TRUE(row.InstallPlugin(nullptr));
    EXPECT_EQ("COM server", ReadFile(App("sample") / "bin/sample.dll"));
    EXPECT_EQ(App("sample").string() + "\n/offline\n", SetupRecord());
    ASSERT_TRUE(WaitUntil([&] { return !Registrations().empty(); }));
    EXPECT_EQ(std::vector<std::string>{"C:\\Apps\\sample\\bin\\sample.dll"}, Registrations());
    WString recorded;
    EXPECT_TRUE(CRegistry::Instance()->ReadVersion(u"sample", recorded));
    EXPECT_EQ(u"1.5", recorded);
}

TEST_F(InstallTest, LogOfASuccessfulInstall) {
    StartServer();
    Package("tool")
        .Add({.relative = "bin/setup.sh", .content = test::kSetupScript, .action = "action=@filename@ true", .sign = true})
        .Write();
    CActivexRowState row;
    row.SetInfo(false, u"tool", u"Tool", u"", u"1", 2, 2, 0, false);
    row.SetPaths(Base(), u"C:\\work", u"C:\\Apps", u"");
    ASSERT_TRUE(row.InstallPlugin(nullptr));
    const std::vector<std::string> expected{
        " begin to update the activex(tool)",
        "begin to download file(setup.sh)",
        "file(setup.sh) download success!",
        "begin to download file(setup.sh.minisig)",
        "file(setup.sh.minisig) download success!",
        "begin to uncompress the file(setup.sh)",
        "file(setup.sh) uncompress success",
        "begin to uncompress the file(setup.sh.minisig)",
        "file(setup.sh.minisig) uncompress success",
        "begin to copy the file(setup.sh)，dest_dir = \"C:\\Apps\\tool\\bin\\\"",
        "file(setup.sh) copy success",
        "begin to copy the file(setup.sh.minisig)，dest_dir = \"C:\\Apps\\tool\\bin\\\"",
        "file(setup.sh.minisig) copy success",
        "begin to run the file(setup.sh)",
        "the activex(tool) update success",
    };
    EXPECT_EQ(expected, LogFrom(" begin to update the activex(tool)"));
}

TEST_F(InstallTest, SystemFolderTasksGoToTheSystemFolder) {
    StartServer();
    Package("dog")
        .Add({.relative = "drivers/dog.dll", .content = "driver", .action = "action=@system32@ regsvr32 /s @filename@",
              .sign = true})
        .Add({.relative = "drivers/plain.sys", .content = "plain", .action = "action=@system32@"})
        .Write();
    fs::create_directories(settings_.driveC() / "Windows/system32");
    CUpdateEngine engine;
    Prepare(engine, "dog");
    ASSERT_TRUE(engine.Execute(nullptr));
    EXPECT_EQ("driver", ReadFile(settings_.driveC() / "Windows/system32/dog.dll"));
    EXPECT_TRUE(fs::exists(settings_.driveC() / "Windows/system32/dog.dll.minisig"));
    EXPECT_EQ("plain", ReadFile(settings_.driveC() / "Windows/system32/plain.sys"));
    EXPECT_FALSE(fs::exists(App("dog") / "drivers"));
    EXPECT_TRUE(Logged("file(dog.dll) copy success"));
    for (const std::string& line : Log()) EXPECT_EQ(std::string::npos, line.find("begin to copy")) << line;
    ASSERT_TRUE(WaitUntil([&] { return !Registrations().empty(); }));
    EXPECT_EQ(std::vector<std::string>{"/s\tC:\\Windows\\system32\\dog.dll"}, Registrations());
}

TEST_F(InstallTest, FirstDownloadFailingStopsEverythingAfterIt) {
    StartServer();
    Package("sample")
        .Add({.relative = "a.txt", .content = "a", .action = "action="})
        .Add({.relative = "b.txt", .content = "b", .action = "action="})
        .Write();
    fs::remove(root_ / "server/sample/a.txt.acm");
    CActivexRowState row;
    RecordingControls controls;
    row.SetControls(&controls);
    row.SetInfo(false, u"sample", u"Sample", u"", u"3.0", 2, 2, 0, false);
    row.SetPaths(Base(), u"C:\\work", u"C:\\Apps", u"");
    ASSERT_EQ(2, row.TaskCount());

    RecordingProgress progress;
    EXPECT_FALSE(row.InstallPlugin(&progress));
    const std::vector<std::string> expected{
        " begin to update the activex(sample)",
        "begin to download file(a.txt)",
        "file（a.txt）download failed! and ErrorID = 1",
        "file（a.txt）download failed!",
        "the activex(sample) update failed",
    };
    EXPECT_EQ(expected, LogFrom(" begin to update the activex(sample)"));
    EXPECT_EQ((std::vector<UINT>{WM_PROGRESS_PLUGIN, WM_PROGRESS_DOWNLOAD, WM_PROGRESS_FAILED}), progress.messages);
    EXPECT_EQ((std::vector<std::string>{"Sample", "Sample"}), progress.names);
    for (const std::string& path : Requests()) EXPECT_EQ(std::string::npos, path.find("b.txt")) << path;
    EXPECT_FALSE(fs::exists(App("sample") / "a.txt"));
    EXPECT_FALSE(fs::exists(App("sample") / "b.txt"));
    // Nothing recorded, the row as it was.
    WString recorded;
    EXPECT_FALSE(CRegistry::Instance()->ReadVersion(u"sample", recorded));
    EXPECT_EQ(0u, row.installed);
    EXPECT_TRUE(controls.buttonEnabled);
    EXPECT_EQ("", controls.label);
}

TEST_F(InstallTest, ArchiveThatDoesNotUnpackStopsTheRunAndKeepsTheTemporaryFolder) {
    StartServer();
    Package("sample")
        .Add({.relative = "a.txt", .content = "a", .action = "action="})
        .Add({.relative = "b.txt", .content = "b", .action = "action=", .brokenArchive = true})
        .Add({.relative = "c.txt", .content = "c", .action = "action="})
        .Write();
    auto engine = std::make_unique<CUpdateEngine>();
    Prepare(*engine, "sample");
    const fs::path tempDir = Posix(engine->tempDir);
    EXPECT_FALSE(engine->Execute(nullptr));
    EXPECT_TRUE(Logged("file(b.txt) uncompress failed!"));
    EXPECT_FALSE(Logged("begin to uncompress the file(c.txt)"));
    EXPECT_FALSE(fs::exists(App("sample") / "a.txt"));
    EXPECT_TRUE(fs::exists(tempDir / "b.txt.acm"));
    engine.reset();
    EXPECT_TRUE(fs::exists(tempDir / "c.txt.acm"));  // a folder holding an archive stays
}

TEST_F(InstallTest, FileFailingItsCrcIsDroppedTheRunGoesOnAndTheInstallFails) {
    StartServer();
    Package("sample")
        .Add({.relative = "a.txt", .content = "a", .action = "action=", .crc = "1"})
        .Add({.relative = "b.txt", .content = "b", .action = "action="})
        .Write();
    CUpdateEngine engine;
    Prepare(engine, "sample");
    EXPECT_FALSE(engine.Execute(nullptr));
    EXPECT_FALSE(fs::exists(App("sample") / "a.txt"));
    EXPECT_FALSE(fs::exists(Posix(engine.tempDir) / "a.txt"));
    EXPECT_EQ("b", ReadFile(App("sample") / "b.txt"));
    EXPECT_TRUE(Logged("file(a.txt) uncompress success"));
    EXPECT_FALSE(Logged("begin to copy the file(a.txt)，dest_dir = \"C:\\Apps\\sample\\\""));
    EXPECT_TRUE(Logged("file(b.txt) copy success"));
}

TEST_F(InstallTest, CopyFailingStopsTheRunAndRemovesNothing) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& app)> block;
    };
    const std::vector<Case> cases{
        {"destination is a folder in use", [](const fs::path& app) { WriteFile(app / "sub/a.txt/inside", "x"); }},
        {"destination folder cannot be made", [](const fs::path& app) { WriteFile(app / "sub", "a file"); }},
    };
    StartServer();
    Package("sample")
        .Add({.relative = "sub/a.txt", .content = "a", .action = "action="})
        .Add({.relative = "b.txt", .content = "b", .action = "action="})
        .Write();
    for (const Case& c : cases) {
        fs::remove_all(App("sample"));
        c.block(App("sample"));
        CUpdateEngine engine;
        Prepare(engine, "sample");
        LogOpen(FromPosixPath((root_ / c.what).string()));
        EXPECT_FALSE(engine.Execute(nullptr)) << c.what;
        const std::vector<std::string> log = LogMessages(root_ / c.what);
        EXPECT_NE(log.end(), std::find(log.begin(), log.end(), "file(a.txt) copy failed!")) << c.what;
        EXPECT_FALSE(fs::exists(App("sample") / "b.txt")) << c.what;
        EXPECT_FALSE(fs::exists(App("sample") / "sub/a.txt.partial")) << c.what;
    }
    EXPECT_EQ("a file", ReadFile(App("sample") / "sub"));
}

TEST_F(InstallTest, WriteFailingHalfWayLeavesTheInstalledFileIntact) {
    StartServer();
    const std::string big(300 * 1024, 'n');
    Package("sample").Add({.relative = "big.bin", .content = big, .action = "action="}).Write();
    WriteFile(App("sample") / "big.bin", "old version");
    CUpdateEngine engine;
    Prepare(engine, "sample");
    ASSERT_TRUE(engine.DownloadFiles(nullptr));
    ASSERT_TRUE(engine.UncompressFiles(nullptr));

    // Writes past 100 KiB fail (EFBIG instead of the signal).
    struct sigaction ignore {};
    struct sigaction old {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &old);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    const rlimit saved = limit;
    limit.rlim_cur = 100 * 1024;
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &limit));
    const bool copied = engine.CopyFiles(nullptr);
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &old, nullptr);

    EXPECT_FALSE(copied);
    EXPECT_TRUE(Logged("file(big.bin) copy failed!"));
    EXPECT_EQ("old version", ReadFile(App("sample") / "big.bin"));
    EXPECT_FALSE(fs::exists(App("sample") / "big.bin.partial"));
    EXPECT_EQ(big, ReadFile(Posix(engine.tempDir) / "big.bin"));  // the source stays
}

TEST_F(InstallTest, UnsignedCodeIsNeitherRunNorRegistered) {
    StartServer();
    Package("sample")
        .Add({.relative = "noprogram.exe", .content = "not a program\x01\x02", .action = "action=@filename@", .sign = true})
        .Add({.relative = "signed.sh", .content = test::kSetupScript, .action = "action=@filename@ /s", .sign = true})
        .Add({.relative = "unsigned.sh", .content = test::kSetupScript, .action = "action=@filename@ /u"})
        .Add({.relative = "unsigned.dll", .content = "u", .action = "action=regsvr32 @filename@"})
        .Add({.relative = "signed.dll", .content = "s", .action = "action=regsvr32 @filename@", .sign = true})
        .Write();
    CUpdateEngine engine;
    Prepare(engine, "sample");
    RecordingProgress progress;
    EXPECT_TRUE(engine.Execute(&progress));
    // The program that cannot start is logged and the next one runs; the unsigned one
    // after it is logged and not run (the record is still that of the signed one).
    EXPECT_TRUE(Logged("file(C:\\Apps\\sample\\unsigned.sh) run failed!"));
    EXPECT_TRUE(Logged("file(C:\\Apps\\sample\\noprogram.exe) run failed!"));
    EXPECT_EQ(App("sample").string() + "\n/s\n", SetupRecord());
    // Only the signed COM server reaches the registration program; the unsigned one was
    // passed over before it, without a line.
    ASSERT_TRUE(WaitUntil([&] { return !Registrations().empty(); }));
    EXPECT_EQ(std::vector<std::string>{"C:\\Apps\\sample\\signed.dll"}, Registrations());
    EXPECT_TRUE(Logged("begin to register the file(unsigned.dll)"));
    EXPECT_FALSE(Logged("file(C:\\Apps\\sample\\unsigned.dll) run failed!"));
    EXPECT_EQ(WM_PROGRESS_RUN, progress.messages.back());
}

TEST_F(InstallTest, ReinstallRunsAndRegistersAgainWithoutDownloading) {
    StartServer();
    Package("sample")
        .Add({.relative = "bin/sample.dll", .content = "COM", .action = "action=regsvr32 /s @filename@", .sign = true})
        .Add({.relative = "setup.sh", .content = test::kSetupScript, .action = "action=@filename@ /a false", .sign = true})
        .Write();
    {
        CActivexRowState first;
        first.SetInfo(false, u"sample", u"Sample", u"", u"1.0", 2, 2, 0, false);
        first.SetPaths(Base(), u"C:\\work", u"C:\\Apps", u"");
        ASSERT_TRUE(first.InstallPlugin(nullptr));
    }
    ASSERT_TRUE(WaitUntil([&] { return Registrations().size() == 1; }));
    fs::remove(root_ / "setup.record");

    // Installed and current: nothing to fetch, so a reinstall only runs and registers.
    CActivexRowState row;
    row.SetInfo(false, u"sample", u"Sample", u"", u"1.0", 2, 2, 0, true);
    row.SetPaths(Base(), u"C:\\work", u"C:\\Apps", u"");
    EXPECT_EQ(0u, row.needsUpdate);
    EXPECT_EQ(0, row.TaskCount());
    const std::size_t requestsBefore = Requests().size();
    RecordingProgress progress;
    ASSERT_TRUE(row.ReinstallPlugin(&progress));
    EXPECT_EQ((std::vector<UINT>{WM_PROGRESS_PLUGIN, WM_PROGRESS_DOWNLOAD, WM_PROGRESS_UNCOMPRESS, WM_PROGRESS_COPY,
                                 WM_PROGRESS_RUN, WM_PROGRESS_DONE}),
              progress.messages);
    EXPECT_EQ(requestsBefore, Requests().size());
    EXPECT_EQ(App("sample").string() + "\n/a\n", SetupRecord());
    ASSERT_TRUE(WaitUntil([&] { return Registrations().size() == 2; }));

    // A second run of the same tasks starts them the same way.
    fs::remove(root_ / "setup.record");
    ASSERT_TRUE(row.engine->RunAndRegisterAll(nullptr));
    EXPECT_EQ(App("sample").string() + "\n/a\n", SetupRecord());
    ASSERT_TRUE(WaitUntil([&] { return Registrations().size() == 3; }));
    EXPECT_EQ(Registrations()[0], Registrations()[2]);
}

TEST_F(InstallTest, ExecuteWithoutManifestOrWithNothingToFetch) {
    CUpdateEngine engine;
    engine.Setup(false, u"http://127.0.0.1:1/x", u"C:\\Apps\\x", u"C:\\work", u"");
    EXPECT_FALSE(engine.Execute(nullptr));
    EXPECT_TRUE(Logged("do not find the ini file"));
    engine.manifestReady = 1;
    RecordingProgress progress;
    EXPECT_TRUE(engine.Execute(&progress));
    EXPECT_EQ(std::vector<UINT>{WM_PROGRESS_RUN}, progress.messages);
}

TEST(FolderSize, CountsFileBytesAndOneForAMissingFolder) {
    test::IsolatedSettings settings;
    const fs::path folder = settings.driveC() / "t";
    fs::create_directories(folder / "a/b");
    EXPECT_EQ(0u, CUpdateEngine::FolderSize(u"C:\\t"));
    WriteFile(folder / "one", "123");
    WriteFile(folder / "a/b/two", "4567");
    EXPECT_EQ(7u, CUpdateEngine::FolderSize(u"C:\\t"));
    EXPECT_EQ(1u, CUpdateEngine::FolderSize(u"C:\\missing"));
}

// RunFile on its own: the parameter edits and texts that must never be interpreted.
class RunFileTest : public InstallTest {
protected:
    // A signed copy of the setup script at C:\Apps\run\NAME.
    WString Program(const std::string& name) {
        const fs::path path = App("run") / name;
        WriteFile(path, test::kSetupScript);
        signer_.Sign(path);
        return u"C:\\Apps\\run\\" + Utf8ToUtf16(name);
    }

    std::vector<std::string> Arguments() const {
        std::vector<std::string> lines = Lines(SetupRecord());
        if (!lines.empty()) lines.erase(lines.begin());  // the working folder
        return lines;
    }
};

TEST_F(RunFileTest, EditsAndSplitsTheParameters) {
    struct Case {
        const char* root;
        const char* program;
        const char16_t* parameters;
        std::vector<std::string> arguments;
    };
    const std::vector<Case> cases{
        {"http://h/x", "a.sh", u" /a true", {"/a"}},
        {"http://h/x", "a.sh", u" /a false", {"/a"}},
        {"http://h/x", "a.sh", u" /a true false", {"/a", "false"}},
        {"http://10.1.2.3:8080/x/key", "a.sh", u" /s:IP /t:IPX", {"/s:http://10.1.2.3:8080", "/t:http://10.1.2.3:8080X"}},
        {"https://host.example/x/key", "a.sh", u" IP", {"https://host.example"}},
        {"http://h/x", "QUSetup.exe", u" /ignored false", {"/im", "two words"}},
        {"http://h/x", "a.sh", u" \"a b\" c;d $(touch made1) `touch made2` 'q' \\\"e\\\" && |x >made3",
         {"a b", "c;d", "$(touch", "made1)", "`touch", "made2`", "'q'", "\"e\"", "&&", "|x", ">made3"}},
    };
    for (const Case& c : cases) {
        CUpdateEngine engine;
        engine.downloadRoot = Utf8ToUtf16(c.root);
        engine.imSetupArgs = u"/im \"two words\"";
        const WString program = Program(c.program);
        fs::remove(root_ / "setup.record");
        EXPECT_TRUE(engine.RunFile(u"C:\\Apps\\run", program, c.parameters)) << c.program;
        EXPECT_EQ(c.arguments, Arguments()) << Utf16ToUtf8(c.parameters);
    }
    for (const char* made : {"made1", "made2", "made3"}) EXPECT_FALSE(fs::exists(App("run") / made)) << made;
}

TEST_F(RunFileTest, ProgramThatCannotStartIsLogged) {
    CUpdateEngine engine;
    EXPECT_FALSE(engine.RunFile(u"C:\\Apps\\run", u"", u""));
    EXPECT_FALSE(engine.RunFile(u"C:\\Apps\\run", u"C:\\Apps\\run\\missing.exe", u""));
    EXPECT_TRUE(Logged("file(C:\\Apps\\run\\missing.exe) run failed!"));
    // Signed, but its working folder does not exist.
    const WString program = Program("a.sh");
    EXPECT_FALSE(engine.RunFile(u"C:\\nowhere", program, u""));
    EXPECT_TRUE(Logged("file(C:\\Apps\\run\\a.sh) run failed!"));
    EXPECT_FALSE(fs::exists(root_ / "setup.record"));
}

TEST_F(RunFileTest, WaitsUntilTheProgramEnds) {
    const fs::path fifo = root_ / "release";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    const fs::path path = App("run") / "wait.sh";
    WriteFile(path, "#!/bin/sh\ntouch \"$SETUP_RECORD\"\nread line < '" + fifo.string() + "'\n");
    signer_.Sign(path);

    CUpdateEngine engine;
    std::atomic<bool> returned{false};
    bool result = false;
    std::thread worker([&] {
        result = engine.RunFile(u"C:\\Apps\\run", u"C:\\Apps\\run\\wait.sh", u"");
        returned = true;
    });
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(root_ / "setup.record"); }));
    EXPECT_FALSE(returned.load());  // the program runs, the worker waits
    {
        std::ofstream release(fifo);
        release << "go\n";
    }
    worker.join();
    EXPECT_TRUE(result);
}

}  // namespace
}  // namespace halvex
