// Installing plug-ins from a real HTTP server on 127.0.0.1 and from an offline folder:
// download, unpack, check, copy, run and register, and what each failure leaves behind.
#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <set>

#include "config/registry_records.h"
#include "engine/plugin_install.h"
#include "engine/update_engine.h"
#include "tests/support/install_test_support.h"
#include "tests/support/test_http_server.h"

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
        : settings_(test::MachineKeys::Cryptography),
          root_(settings_.root().path()),
          apps_(test::InstallFolder(root_, "Apps")),
          work_(test::InstallFolder(root_, "work")),
          offline_(test::InstallFolder(root_, "offline")),
          signer_(root_ / "keys", root_ / "trusted-keys"),
          setupRecord_("SETUP_RECORD", (root_ / "setup.record").string()),
          regsvr32Record_("REGSVR32_RECORD", (root_ / "regsvr32.record").string()),
          regsvr32_("HALVEX_REGSVR32", (root_ / "regsvr32.sh").string()) {}

    void SetUp() override {
        LogOpen(WindowsPathOf(root_ / "halvexupdate.log"));
#ifndef _WIN32
        // Windows starts its own regsvr32.exe, which loads the test's COM server.
        WriteFile(root_ / "regsvr32.sh", test::kRegsvr32Script);
        test::MakeExecutable(root_ / "regsvr32.sh");
#endif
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
        return PackageBuilder(FileSystemPath(offline_) / key, root_ / "staging" / key, &signer_);
    }

    WString Base() const { return Utf8ToUtf16(server_.Url("/plugins")); }

    // An engine of the plug-in `key`, its manifest fetched and parsed.
    void Prepare(CUpdateEngine& engine, const std::string& key) {
        engine.Setup(false, Base() + u"/" + Utf8ToUtf16(key), apps_ + u"\\" + Utf8ToUtf16(key), work_, u"/im");
        ASSERT_TRUE(engine.FetchManifest());
        ASSERT_TRUE(engine.ParseManifest());
    }

    fs::path App(const std::string& key) const { return FileSystemPath(apps_ + u"\\" + Utf8ToUtf16(key)); }
    // The installs' folder as the log and the registration record write it.
    std::string AppsText() const { return Utf16ToUtf8(apps_); }
    fs::path Posix(WStringView windowsPath) const { return FileSystemPath(windowsPath); }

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
    // The line a registration with `switches` ("/s", "/U /n", or none) of the COM server
    // at `path` leaves in the record: the stand-in for the registration program writes
    // its arguments; on Windows the COM server writes the entry point regsvr32.exe called
    // and its own path.
    static std::string Registration(const std::string& switches, const std::string& path) {
#ifdef _WIN32
        return (switches.find("/U") != std::string::npos ? "DllUnregisterServer\t" : "DllRegisterServer\t") + path;
#else
        std::string line = switches;
        for (char& c : line)
            if (c == ' ') c = '\t';
        return line.empty() ? path : line + "\t" + path;
#endif
    }

    test::IsolatedSettings settings_;
    fs::path root_;
    // Where the installs go and work (see test::InstallFolder).
    WString apps_;
    WString work_;
    WString offline_;
    test::TestSigner signer_;
    test::ScopedEnv setupRecord_;
    test::ScopedEnv regsvr32Record_;
    test::ScopedEnv regsvr32_;
    test::TestHttpServer server_;
    std::mutex requestsMutex_;
    std::vector<std::string> requests_;
};

// Files left below `folder` by a copy that did not finish.
std::vector<std::string> Partials(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->path().filename().string().find(".partial") != std::string::npos) names.push_back(it->path().string());
    return names;
}

// The tasks of a signed file: the file and, on Linux, its signature file beside it.
#ifdef _WIN32
constexpr int kTasksPerSignedFile = 1;
#else
constexpr int kTasksPerSignedFile = 2;
#endif

std::vector<UINT> Stages(int tasks) {
    std::vector<UINT> stages;
    for (UINT message : {WM_PROGRESS_DOWNLOAD, WM_PROGRESS_UNCOMPRESS, WM_PROGRESS_COPY})
        stages.insert(stages.end(), tasks, message);
    return stages;
}

TEST_F(InstallTest, InstallsAPluginOfSeveralFilesInSubfolders) {
    StartServer();
    const std::string com = test::ComServer("COM server 2");
    const std::string setup = test::SetupProgram();
    const std::string setupName = test::Exe("my setup");
    Package("sample")
        .Add({.relative = "bin/sample.dll", .content = com, .action = "action=regsvr32 /s @filename@",
              .sign = true, .legacySignature = true})
        .Add({.relative = setupName, .content = setup, .action = "action=@filename@ /quiet /server:IP false",
              .sign = true})
        .Add({.relative = "docs/deep/readme.txt", .content = "new readme", .action = "action="})
        .Write();
    WriteFile(App("sample") / "docs/deep/readme.txt", "old readme");

    auto row = std::make_unique<CActivexRowState>();
    RecordingControls controls;
    row->SetControls(&controls);
    row->SetInfo(false, u"sample", u"Sample", u"A sample", u"2.0", 2, 2, 0, false);
    row->SetPaths(Base(), work_, apps_, u"/im");
    ASSERT_EQ(0u, row->unavailable);
    const int tasks = 2 * kTasksPerSignedFile + 1;
    ASSERT_EQ(tasks, row->TaskCount());
    const fs::path tempDir = Posix(row->engine->tempDir);

    RecordingProgress progress;
    ASSERT_TRUE(row->InstallPlugin(&progress));

    // Files in place, the old one replaced.
    EXPECT_EQ(com, ReadFile(App("sample") / "bin/sample.dll"));
#ifndef _WIN32
    EXPECT_TRUE(fs::exists(App("sample") / "bin/sample.dll.minisig"));
#endif
    EXPECT_EQ(setup, ReadFile(App("sample") / setupName));
    EXPECT_EQ("new readme", ReadFile(App("sample") / "docs/deep/readme.txt"));
    EXPECT_FALSE(fs::exists(App("sample") / "docs/deep/readme.txt.partial"));
    // The setup program ran in the plug-in's folder, its parameters edited, and was
    // waited for: its record is complete when the install returns.
    EXPECT_EQ(App("sample").string() + "\n/quiet\n/server:http://127.0.0.1:" + std::to_string(server_.port()) + "\n",
              SetupRecord());
    // The COM server was handed to the registration program (not waited for).
    ASSERT_TRUE(WaitUntil([&] { return !Registrations().empty(); }));
    EXPECT_EQ(std::vector<std::string>{Registration("/s", AppsText() + "\\sample\\bin\\sample.dll")}, Registrations());

    // Messages, registry record and the row's new state.
    std::vector<UINT> expected{WM_PROGRESS_PLUGIN};
    for (UINT m : Stages(tasks)) expected.push_back(m);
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

    // The run empties the temporary folder; the folder goes with the engine.
    ASSERT_TRUE(fs::is_directory(tempDir));
    EXPECT_TRUE(fs::is_empty(tempDir));
    row.reset();
    EXPECT_FALSE(fs::exists(tempDir));
}

TEST_F(InstallTest, InstallsOfflineFromThePackageFolder) {
    const std::string com = test::ComServer("COM server");
    OfflinePackage("sample")
        .Add({.relative = "bin/sample.dll", .content = com, .action = "action=regsvr32 @filename@", .sign = true})
        .Add({.relative = "tools/" + test::Exe("setup"), .content = test::SetupProgram(), .action = "action=@filename@ /offline",
              .sign = true})
        .Write();
    CActivexRowState row;
    row.SetInfo(true, u"sample", u"Sample", u"", u"1.5", 1, 1, 0, false);
    row.SetPaths(offline_ + u"\\", work_, apps_, u"/im");
    EXPECT_EQ(offline_ + u"\\sample", row.downloadRoot);
    ASSERT_EQ(2 * kTasksPerSignedFile, row.TaskCount());
    ASSERT_TRUE(row.InstallPlugin(nullptr));
    EXPECT_EQ(com, ReadFile(App("sample") / "bin/sample.dll"));
    EXPECT_EQ(App("sample").string() + "\n/offline\n", SetupRecord());
    ASSERT_TRUE(WaitUntil([&] { return !Registrations().empty(); }));
    EXPECT_EQ(std::vector<std::string>{Registration("", AppsText() + "\\sample\\bin\\sample.dll")}, Registrations());
    WString recorded;
    EXPECT_TRUE(CRegistry::Instance()->ReadVersion(u"sample", recorded));
    EXPECT_EQ(u"1.5", recorded);
}

TEST_F(InstallTest, LogOfASuccessfulInstall) {
    StartServer();
    const std::string setup = test::Exe("setup");
    Package("tool")
        .Add({.relative = "bin/" + setup, .content = test::SetupProgram(), .action = "action=@filename@ true", .sign = true})
        .Write();
    CActivexRowState row;
    row.SetInfo(false, u"tool", u"Tool", u"", u"1", 2, 2, 0, false);
    row.SetPaths(Base(), work_, apps_, u"");
    ASSERT_TRUE(row.InstallPlugin(nullptr));
    const std::string folder = "dest_dir = \"" + AppsText() + "\\tool\\bin\\\"";
    std::vector<std::string> expected{
        " begin to update the activex(tool)",
        "begin to download file(" + setup + ")",
        "file(" + setup + ") download success!",
#ifndef _WIN32
        "begin to download file(setup.sh.minisig)",
        "file(setup.sh.minisig) download success!",
#endif
        "begin to uncompress the file(" + setup + ")",
        "file(" + setup + ") uncompress success",
#ifndef _WIN32
        "begin to uncompress the file(setup.sh.minisig)",
        "file(setup.sh.minisig) uncompress success",
#endif
        "begin to copy the file(" + setup + ")，" + folder,
        "file(" + setup + ") copy success",
#ifndef _WIN32
        "begin to copy the file(setup.sh.minisig)，" + folder,
        "file(setup.sh.minisig) copy success",
#endif
        "begin to run the file(" + setup + ")",
        "the activex(tool) update success",
    };
    EXPECT_EQ(expected, LogFrom(" begin to update the activex(tool)"));
}

TEST_F(InstallTest, SystemFolderTasksGoToTheSystemFolder) {
#ifdef _WIN32
    GTEST_SKIP() << "the system folder is the system's own on Windows, shared by every test process";
#endif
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
    row.SetPaths(Base(), work_, apps_, u"");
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

TEST_F(InstallTest, ArchiveThatDoesNotUnpackStopsTheRunAndLeavesNothingBehind) {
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
    // The archives of the failed run are gone at its end, the folder with the engine.
    EXPECT_TRUE(fs::is_empty(tempDir));
    engine.reset();
    EXPECT_FALSE(fs::exists(tempDir));

    // A file the run did not write is not the engine's to delete: it stays, and so does
    // the folder that holds it.
    engine = std::make_unique<CUpdateEngine>();
    Prepare(*engine, "sample");
    const fs::path other = Posix(engine->tempDir);
    WriteFile(other / "b.txt.keep", "not ours");
    EXPECT_FALSE(engine->Execute(nullptr));
    engine.reset();
    EXPECT_EQ(std::vector<fs::path>{other / "b.txt.keep"},
              std::vector<fs::path>(fs::directory_iterator(other), fs::directory_iterator()));
}

// Incompressible bytes: their archive is about as large as they are.
std::string RandomBytes(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    for (char& b : bytes) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<char>(seed >> 23);
    }
    return bytes;
}

TEST_F(InstallTest, ArchivePastItsDeclaredSizeStops) {
    StartServer();
    const std::string content = RandomBytes(3u << 20, 1);
    const fs::path archive = root_ / "server/sample/big.bin.acm";
    Package("sample").Add({.relative = "big.bin", .content = content, .action = "action="}).Write();
    const std::uintmax_t archiveSize = fs::file_size(archive);
    // The body may pass the declared size by the slack, not by more.
    const struct {
        std::uintmax_t declared;
        bool installed;
    } cases[] = {
        {archiveSize - kArchiveSlackBytes, true},
        {archiveSize - kArchiveSlackBytes - 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.declared);
        fs::remove_all(App("sample"));
        Package("sample")
            .Add({.relative = "big.bin",
                  .content = content,
                  .action = "action=",
                  .zipSize = std::to_string(c.declared)})
            .Write();
        ASSERT_EQ(archiveSize, fs::file_size(archive));
        CUpdateEngine engine;
        Prepare(engine, "sample");
        LogOpen(WindowsPathOf(root_ / ("log" + std::to_string(c.declared))));
        EXPECT_EQ(c.installed, engine.Execute(nullptr));
        EXPECT_EQ(c.installed, fs::exists(App("sample") / "big.bin"));
        const std::vector<std::string> log = LogMessages(root_ / ("log" + std::to_string(c.declared)));
        EXPECT_EQ(!c.installed,
                  std::find(log.begin(), log.end(), "file（big.bin）download failed! and ErrorID = 1") != log.end());
        EXPECT_TRUE(fs::is_empty(Posix(engine.tempDir)));
    }
}

// A small disk below drive C: "C:\small" holds kRoom bytes beyond the free-space margin.
class SmallDiskTest : public InstallTest {
protected:
    static constexpr uint64_t kRoom = 4u << 20;

    void SetUp() override {
        InstallTest::SetUp();
        disk_ = std::make_unique<test::ScopedTmpfs>(settings_.driveC() / "small", kFreeSpaceMargin + kRoom);
        if (!disk_->mounted()) GTEST_SKIP() << disk_->reason();
    }
    void TearDown() override {
        disk_.reset();
        InstallTest::TearDown();
    }

    std::unique_ptr<test::ScopedTmpfs> disk_;
};

TEST_F(SmallDiskTest, DownloadsNeverPassTheRoomOnTheDisk) {
    // An endless body where the archive of "endless" should be.
    test::ServeEndless(server_.server(), "/plugins/endless/big.bin.acm");
    StartServer();
    Package("declared")
        .Add({.relative = "big.bin", .content = "small", .action = "action=", .zipSize = std::to_string(2 * kRoom)})
        .Write();
    Package("endless").Add({.relative = "big.bin", .content = "x", .action = "action=", .zipSize = "0"}).Write();
    fs::remove(root_ / "server/endless/big.bin.acm");
    OfflinePackage("offline")
        .Add({.relative = "big.bin", .content = RandomBytes(kRoom + 1000, 2), .action = "action="})
        .Write();
    // Without a declared size, what fits is fetched.
    Package("fits")
        .Add({.relative = "big.bin", .content = RandomBytes(kRoom / 2, 3), .action = "action=", .zipSize = "0"})
        .Write();

    const struct {
        const char* key;
        bool offline;
        const char* errorId;  // nullptr: installed
    } cases[] = {
        {"declared", false, "3"},
        {"endless", false, "1"},
        {"offline", true, "3"},
        {"fits", false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const WString key = Utf8ToUtf16(c.key);
        CUpdateEngine engine;
        engine.Setup(c.offline, c.offline ? u"C:\\offline\\" + key : Base() + u"/" + key, u"C:\\Apps\\" + key,
                     u"C:\\small\\work", u"");
        ASSERT_TRUE(engine.FetchManifest());
        ASSERT_TRUE(engine.ParseManifest());
        EXPECT_EQ(c.errorId == nullptr, engine.Execute(nullptr));
        EXPECT_EQ(c.errorId == nullptr, fs::exists(App(c.key) / "big.bin"));
        if (c.errorId != nullptr) {
            EXPECT_TRUE(Logged("file（big.bin）download failed! and ErrorID = " + std::string(c.errorId)));
        }
        // Nothing of the archive stays on the small disk.
        EXPECT_TRUE(fs::is_empty(Posix(engine.tempDir)));
        EXPECT_LT(disk_->used(), 64u * 1024);
    }
    // A declared size that does not fit is not even asked for.
    for (const std::string& path : Requests()) EXPECT_NE("/plugins/declared/big.bin.acm", path);
}

TEST_F(SmallDiskTest, CopyNeverPassesTheRoomOnTheDisk) {
    StartServer();
    // Zeros: small archives, large files.
    Package("sample")
        .Add({.relative = "fits.bin", .content = std::string(kRoom * 3 / 4, '\0'), .action = "action="})
        .Add({.relative = "big.bin", .content = std::string(kRoom / 2, '\0'), .action = "action="})
        .Write();
    const fs::path app = settings_.driveC() / "small/Apps/sample";
    WriteFile(app / "big.bin", "old version");
    CUpdateEngine engine;
    engine.Setup(false, Base() + u"/sample", u"C:\\small\\Apps\\sample", u"C:\\work", u"");
    ASSERT_TRUE(engine.FetchManifest());
    ASSERT_TRUE(engine.ParseManifest());
    EXPECT_FALSE(engine.Execute(nullptr));
    // The first file fits; after it, the second no longer does, and the copy fails with
    // the installed file as it was.
    EXPECT_EQ(kRoom * 3 / 4, fs::file_size(app / "fits.bin"));
    EXPECT_TRUE(Logged("file(fits.bin) copy success"));
    EXPECT_TRUE(Logged("file(big.bin) copy failed!"));
    EXPECT_EQ("old version", ReadFile(app / "big.bin"));
    EXPECT_FALSE(fs::exists(app / "big.bin.partial"));
    EXPECT_LT(disk_->used(), kRoom * 3 / 4 + 64 * 1024);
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
    EXPECT_FALSE(Logged("begin to copy the file(a.txt)，dest_dir = \"" + AppsText() + "\\sample\\\""));
    EXPECT_TRUE(Logged("file(b.txt) copy success"));
}

TEST_F(InstallTest, ArchiveUnpackingPastTheManifestsLengthFails) {
    StartServer();
    Package("sample").Add({.relative = "a.txt", .content = "twelve bytes", .action = "action="}).Write();
    // The manifest promises one byte less than the archive holds.
    const fs::path manifest = root_ / "server" / "sample" / "Update.ini";
    std::string text = ReadFile(manifest);
    const std::size_t at = text.find("length=12\n");
    ASSERT_NE(at, std::string::npos);
    WriteFile(manifest, text.replace(at, 10, "length=11\n"));
    CUpdateEngine engine;
    Prepare(engine, "sample");
    EXPECT_FALSE(engine.Execute(nullptr));
    EXPECT_TRUE(Logged("file(a.txt) uncompress failed!"));
    EXPECT_FALSE(fs::exists(Posix(engine.tempDir) / "a.txt"));
    EXPECT_FALSE(fs::exists(App("sample") / "a.txt"));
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
        LogOpen(WindowsPathOf(root_ / c.what));
        EXPECT_FALSE(engine.Execute(nullptr)) << c.what;
        const std::vector<std::string> log = LogMessages(root_ / c.what);
        EXPECT_NE(log.end(), std::find(log.begin(), log.end(), "file(a.txt) copy failed!")) << c.what;
        EXPECT_FALSE(fs::exists(App("sample") / "b.txt")) << c.what;
        EXPECT_EQ(std::vector<std::string>{}, Partials(App("sample"))) << c.what;
    }
    EXPECT_EQ("a file", ReadFile(App("sample") / "sub"));
}

// Links planted below the install root lead no write outside it: a link on the way
// fails the copy, a link at the destination is replaced by the file itself, and a link
// at the name the copy used to be written under is not touched.
TEST_F(InstallTest, PlantedLinksBelowTheInstallRootAreNotFollowed) {
#ifdef _WIN32
    GTEST_SKIP() << "the cases plant symbolic links, which Wine does not make and Windows makes only for "
                    "users with the right to";
#endif
    StartServer();
    Package("sample")
        .Add({.relative = "a.txt", .content = "a", .action = "action="})
        .Add({.relative = "sub/b.txt", .content = "b", .action = "action="})
        .Write();
    const fs::path outside = root_ / "outside";
    struct Case {
        const char* what;
        std::function<void()> plant;
        bool installs;
    };
    const std::vector<Case> cases{
        {"link on the way", [&] { fs::create_directory_symlink(outside, App("sample") / "sub"); }, false},
        {"the plug-in folder a link", [&] {
             fs::remove_all(App("sample"));
             fs::create_directory_symlink(outside, App("sample"));
         }, false},
        {"links at the destinations", [&] {
             fs::create_symlink(outside / "a.txt", App("sample") / "a.txt");
             fs::create_symlink(outside / "a.txt", App("sample") / "a.txt.partial");
             fs::create_directories(App("sample") / "sub");
             fs::create_symlink(outside / "b.txt", App("sample") / "sub" / "b.txt");
         }, true},
    };
    for (const Case& c : cases) {
        fs::remove_all(App("sample"));
        fs::remove_all(outside);
        fs::create_directories(App("sample"));
        fs::create_directories(outside);
        WriteFile(outside / "a.txt", "outside a");
        WriteFile(outside / "b.txt", "outside b");
        c.plant();
        CUpdateEngine engine;
        Prepare(engine, "sample");
        EXPECT_EQ(c.installs, engine.Execute(nullptr)) << c.what;
        EXPECT_EQ("outside a", ReadFile(outside / "a.txt")) << c.what;
        EXPECT_EQ("outside b", ReadFile(outside / "b.txt")) << c.what;
        EXPECT_EQ(2u, static_cast<std::size_t>(std::distance(fs::directory_iterator(outside), fs::directory_iterator())))
            << c.what;
        EXPECT_EQ(std::vector<std::string>{}, Partials(outside)) << c.what;
        if (c.installs) {
            EXPECT_FALSE(fs::is_symlink(App("sample") / "a.txt"));
            EXPECT_EQ("a", ReadFile(App("sample") / "a.txt"));
            EXPECT_EQ("b", ReadFile(App("sample") / "sub" / "b.txt"));
            EXPECT_TRUE(fs::is_symlink(App("sample") / "a.txt.partial"));
        }
    }
}

TEST_F(InstallTest, WriteFailingHalfWayLeavesTheInstalledFileIntact) {
#ifdef _WIN32
    GTEST_SKIP() << "a limit on the size of written files (setrlimit) exists only on Linux";
#else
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
    EXPECT_EQ(std::vector<std::string>{}, Partials(App("sample")));
    EXPECT_EQ(big, ReadFile(Posix(engine.tempDir) / "big.bin"));  // the source stays
#endif
}

// Each setup program or COM server that is refused or fails fails its plug-in: the line
// "run failed", the install reported failed and no version recorded, and what was refused
// never started, in the install or in a reinstall; the installer's success codes pass.
TEST_F(InstallTest, CodeRefusedOrFailingFailsThePlugin) {
    fs::create_directories(root_ / "untrusted");
    const test::TestSigner stranger(root_ / "stranger-keys", root_ / "untrusted");
    struct Case {
        const char* what;
        File file;
        bool starts;
        bool succeeds;
        const char* exitCode = "0";
    };
    const std::string setup = test::Exe("setup");
    const std::string kRegister = "action=regsvr32 /s @filename@";
#ifdef _WIN32
    // The stand-in program ends with the code it is given.
    const auto exitWith = [](const char*) { return test::SetupProgram(); };
#else
    const auto exitWith = [](const char* code) {
        return std::string("#!/bin/sh\ntouch \"$SETUP_RECORD\"\nexit ") + code + "\n";
    };
#endif
    const std::vector<Case> cases{
        {"unsigned", {.relative = setup, .content = test::SetupProgram("unsigned")}, false, false},
        {"signed by an untrusted key",
         {.relative = setup, .content = test::SetupProgram("stranger"), .sign = true, .signedBy = &stranger}, false,
         false},
#ifndef _WIN32
        // An Authenticode signature does not name its file.
        {"signature made for another file",
         {.relative = "b.exe", .content = test::kSetupScript, .sign = true, .signedAs = "a.exe"}, false, false},
        {"killed by a signal", {.relative = setup, .content = "#!/bin/sh\ntouch \"$SETUP_RECORD\"\nkill -KILL $$\n", .sign = true},
         true, false},
#endif
        {"not a program", {.relative = "noprogram.exe", .content = "not a program\x01\x02", .sign = true}, false, false},
#ifdef _WIN32
        // A signed program under a name the shell would hand to an interpreter, and a
        // signed DLL under a program's name: what would run is not what was signed.
        {"signed program named .cmd", {.relative = "setup.cmd", .content = test::SetupProgram(), .sign = true}, false, false},
        {"signed program named .bat", {.relative = "setup.bat", .content = test::SetupProgram(), .sign = true}, false, false},
        {"signed program named .hta", {.relative = "setup.hta", .content = test::SetupProgram(), .sign = true}, false, false},
        {"signed program named .js", {.relative = "setup.js", .content = test::SetupProgram(), .sign = true}, false, false},
        {"signed DLL named .exe", {.relative = "server.exe", .content = test::ComServer("COM"), .sign = true}, false, false},
#endif
        {"exit code 7", {.relative = setup, .content = exitWith("7"), .sign = true}, true, false, "7"},
        {"exit code 3010", {.relative = setup, .content = exitWith("3010"), .sign = true}, true, true, "3010"},
        {"exit code 1641", {.relative = setup, .content = exitWith("1641"), .sign = true}, true, true, "1641"},
        {"COM server unsigned",
         {.relative = "bin/x.dll", .content = test::ComServer("COM", "unsigned"), .action = kRegister}, false, false},
        {"COM server signed by an untrusted key",
         {.relative = "bin/x.dll", .content = test::ComServer("COM", "stranger"), .action = kRegister, .sign = true,
          .signedBy = &stranger},
         false, false},
        {"COM server signed", {.relative = "bin/x.dll", .content = test::ComServer("COM"), .action = kRegister, .sign = true},
         true, true},
    };
    StartServer();
    // What started: the setup program's record or the registration program's, complete
    // once every program started has ended.
    const auto started = [&] {
        EXPECT_TRUE(test::WaitForChildProcesses());
        return fs::exists(root_ / "setup.record") || fs::exists(root_ / "regsvr32.record");
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const std::string key = "p" + std::to_string(i);
        File file = c.file;
        if (file.action.empty()) file.action = "action=@filename@";
        Package(key).Add(file).Write();
        fs::remove(root_ / "setup.record");
        fs::remove(root_ / "regsvr32.record");
        const test::ScopedEnv exitCode("SETUP_EXIT_CODE", c.exitCode);
        CActivexRowState row;
        row.SetInfo(false, Utf8ToUtf16(key), u"P", u"", u"1", 2, 2, 0, false);
        row.SetPaths(Base(), work_, apps_, u"");
        EXPECT_EQ(c.succeeds, row.InstallPlugin(nullptr)) << c.what;
        EXPECT_EQ(c.starts, started()) << c.what;
        std::string program = AppsText() + "\\" + key + "\\" + file.relative;
        for (char& ch : program)
            if (ch == '/') ch = '\\';
        EXPECT_EQ(!c.succeeds, Logged("file(" + program + ") run failed!")) << c.what;
        EXPECT_EQ(!c.succeeds, Logged("the activex(" + key + ") update failed")) << c.what;
        WString recorded;
        EXPECT_EQ(c.succeeds, CRegistry::Instance()->ReadVersion(Utf8ToUtf16(key), recorded)) << c.what;
        if (!c.starts) {
            // A reinstall runs and registers the same files again: still refused.
            EXPECT_FALSE(row.engine->RunAndRegisterAll(nullptr)) << c.what;
            EXPECT_FALSE(started()) << c.what;
        }
    }
}

// The registration program gets the checked file and the switches that load nothing;
// an action that names anything else is refused, in the install and in a reinstall.
TEST_F(InstallTest, RegistrationParametersComeFromTheCheckedFileAlone) {
    struct Case {
        std::string action;
        bool accepted;
    };
    // regsvr32.exe calls nothing for /n without /i, so the Windows form checks the plain
    // unregistration.
#ifdef _WIN32
    const std::string kUnregister = "/U";
#else
    const std::string kUnregister = "/U /n";
#endif
    const std::vector<Case> cases{
        {"action=regsvr32 /s C:\\Windows\\system32\\evil.dll", false},
        {"action=regsvr32 @filename@ other.dll", false},
        {"action=regsvr32 /i:http://127.0.0.1/a.sct scrobj.dll", false},
        {"action=regsvr32 /s /i @filename@", false},
        {"action=regsvr32 " + kUnregister + " \"@filename@\"", true},
    };
    StartServer();
    const std::string com = test::ComServer("COM");
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const std::string key = "r" + std::to_string(i);
        Package(key).Add({.relative = "bin/x.dll", .content = com, .action = c.action, .sign = true}).Write();
        CActivexRowState row;
        row.SetInfo(false, Utf8ToUtf16(key), u"R", u"", u"1", 2, 2, 0, false);
        row.SetPaths(Base(), work_, apps_, u"");
        EXPECT_EQ(c.accepted, row.InstallPlugin(nullptr)) << c.action;
        EXPECT_EQ(com, ReadFile(App(key) / "bin/x.dll")) << c.action;
        EXPECT_EQ(!c.accepted, Logged("file(" + AppsText() + "\\" + key + "\\bin\\x.dll) run failed!")) << c.action;
        WString recorded;
        EXPECT_EQ(c.accepted, CRegistry::Instance()->ReadVersion(Utf8ToUtf16(key), recorded)) << c.action;
        if (!c.accepted) {
            EXPECT_FALSE(row.engine->RunAndRegisterAll(nullptr)) << c.action;
        }
    }
    // Once every registration program started has ended, only the accepted one has
    // reached it.
    ASSERT_TRUE(test::WaitForChildProcesses());
    EXPECT_EQ(std::vector<std::string>{Registration(kUnregister, AppsText() + "\\r4\\bin\\x.dll")}, Registrations());
}

#ifdef _WIN32
// The registration program is the system folder's: one planted in the current folder,
// which a search by bare name may find first, never runs.
TEST_F(InstallTest, PlantedRegistrationProgramNeverRuns) {
    const fs::path planted = root_ / "current";
    WriteFile(planted / "regsvr32.exe", test::SetupProgram());
    const test::ScopedCurrentFolder current(planted);
    StartServer();
    Package("reg").Add({.relative = "bin/x.dll", .content = test::ComServer("COM"),
                        .action = "action=regsvr32 /s @filename@", .sign = true}).Write();
    CActivexRowState row;
    row.SetInfo(false, u"reg", u"R", u"", u"1", 2, 2, 0, false);
    row.SetPaths(Base(), work_, apps_, u"");
    EXPECT_TRUE(row.InstallPlugin(nullptr));
    ASSERT_TRUE(test::WaitForChildProcesses());
    EXPECT_EQ(std::vector<std::string>{Registration("/s", AppsText() + "\\reg\\bin\\x.dll")}, Registrations());
    EXPECT_FALSE(fs::exists(root_ / "setup.record"));
}
#endif

// A COM server is registered by its path, so nobody else may be able to change what that
// path names: the file or a folder on the way is a link, or writable by others: refused.
TEST_F(InstallTest, ComServerOthersCouldChangeIsNotRegistered) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& app)> tamper;
        bool accepted;
    };
#ifdef _WIN32
    // Windows files have no mode bits: their access lists say who may change them.
    const std::vector<Case> cases{
        {"file others may change", [](const fs::path& app) { EXPECT_TRUE(test::GrantEveryoneChange(app / "bin/x.dll")); },
         false},
        {"folder others may change", [](const fs::path& app) { EXPECT_TRUE(test::GrantEveryoneChange(app / "bin")); },
         false},
        {"as installed", [](const fs::path&) {}, true},
    };
#else
    const std::vector<Case> cases{
        {"file writable by its group",
         [](const fs::path& app) { fs::permissions(app / "bin/x.dll", fs::perms::group_write, fs::perm_options::add); },
         false},
        {"folder writable by others",
         [](const fs::path& app) { fs::permissions(app / "bin", fs::perms::others_write, fs::perm_options::add); }, false},
        {"folder is a link",
         [](const fs::path& app) {
             fs::rename(app / "bin", app / "real");
             fs::create_directory_symlink("real", app / "bin");
         },
         false},
        {"file is a link",
         [](const fs::path& app) {
             fs::rename(app / "bin/x.dll", app / "bin/y.dll");
             fs::create_symlink("y.dll", app / "bin/x.dll");
         },
         false},
        {"as installed", [](const fs::path&) {}, true},
    };
#endif
    StartServer();
    Package("c")
        .Add({.relative = "bin/x.dll", .content = test::ComServer("COM"), .action = "action=regsvr32 /s @filename@",
              .sign = true})
        .Write();
    for (const Case& c : cases) {
        fs::remove_all(App("c"));
        CUpdateEngine engine;
        Prepare(engine, "c");
        ASSERT_TRUE(engine.DownloadFiles(nullptr) && engine.UncompressFiles(nullptr) && engine.CopyFiles(nullptr));
        c.tamper(App("c"));
        LogOpen(WindowsPathOf(root_ / c.what));
        EXPECT_EQ(c.accepted, engine.RegisterFiles()) << c.what;
        const std::vector<std::string> log = LogMessages(root_ / c.what);
        EXPECT_EQ(!c.accepted, std::count(log.begin(), log.end(), "file(" + AppsText() + "\\c\\bin\\x.dll) run failed!") == 1)
            << c.what;
    }
    ASSERT_TRUE(test::WaitForChildProcesses());
    EXPECT_EQ(std::vector<std::string>{Registration("/s", AppsText() + "\\c\\bin\\x.dll")}, Registrations());
}

// An allocation failure inside the install fails that plug-in and reaches no further.
TEST_F(InstallTest, AllocationFailureFailsThePlugin) {
    StartServer();
    Package("m").Add({.relative = test::Exe("setup"), .content = test::SetupProgram(), .action = "action=@filename@", .sign = true})
        .Write();
    CActivexRowState row;
    row.SetInfo(false, u"m", u"M", u"", u"1", 2, 2, 0, false);
    row.SetPaths(Base(), work_, apps_, u"");
    row.engine->checkedHook = [](WStringView) { throw std::bad_alloc(); };
    EXPECT_FALSE(row.InstallPlugin(nullptr));
    EXPECT_TRUE(Logged("the activex(m) update failed"));
    EXPECT_FALSE(fs::exists(root_ / "setup.record"));
    WString recorded;
    EXPECT_FALSE(CRegistry::Instance()->ReadVersion(u"m", recorded));
    EXPECT_EQ(0u, row.installed);
}

TEST_F(InstallTest, ReinstallRunsAndRegistersAgainWithoutDownloading) {
    StartServer();
    Package("sample")
        .Add({.relative = "bin/sample.dll", .content = test::ComServer("COM"), .action = "action=regsvr32 /s @filename@",
              .sign = true})
        .Add({.relative = test::Exe("setup"), .content = test::SetupProgram(), .action = "action=@filename@ /a false",
              .sign = true})
        .Write();
    {
        CActivexRowState first;
        first.SetInfo(false, u"sample", u"Sample", u"", u"1.0", 2, 2, 0, false);
        first.SetPaths(Base(), work_, apps_, u"");
        ASSERT_TRUE(first.InstallPlugin(nullptr));
    }
    ASSERT_TRUE(WaitUntil([&] { return Registrations().size() == 1; }));
    fs::remove(root_ / "setup.record");

    // Installed and current: nothing to fetch, so a reinstall only runs and registers.
    CActivexRowState row;
    row.SetInfo(false, u"sample", u"Sample", u"", u"1.0", 2, 2, 0, true);
    row.SetPaths(Base(), work_, apps_, u"");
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
    engine.Setup(false, u"http://127.0.0.1:1/x", apps_ + u"\\x", work_, u"");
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
    const WString windowsFolder = WindowsPathOf(folder);
    EXPECT_EQ(0u, CUpdateEngine::FolderSize(windowsFolder));
    WriteFile(folder / "one", "123");
    WriteFile(folder / "a/b/two", "4567");
    EXPECT_EQ(7u, CUpdateEngine::FolderSize(windowsFolder));
    EXPECT_EQ(1u, CUpdateEngine::FolderSize(WindowsPathOf(settings.driveC() / "missing")));
}

// RunFile on its own: the parameter edits and texts that must never be interpreted.
class RunFileTest : public InstallTest {
protected:
    // A signed copy of the setup program at APPS\run\NAME.
    WString Program(const std::string& name) {
        const fs::path path = App("run") / name;
        WriteFile(path, test::SetupProgram());
        signer_.Sign(path);
        return Run() + u"\\" + Utf8ToUtf16(name);
    }
    WString Run() const { return apps_ + u"\\run"; }

    std::vector<std::string> Arguments() const {
        std::vector<std::string> lines = Lines(SetupRecord());
        if (!lines.empty()) lines.erase(lines.begin());  // the working folder
        return lines;
    }
};

TEST_F(RunFileTest, EditsAndSplitsTheParameters) {
    struct Case {
        const char* root;
        std::string program;
        const char16_t* parameters;
        std::vector<std::string> arguments;
    };
    const std::string a = test::Exe("a");
    const std::vector<Case> cases{
        {"http://h/x", a, u" /a true", {"/a"}},
        {"http://h/x", a, u" /a false", {"/a"}},
        {"http://h/x", a, u" /a true false", {"/a", "false"}},
        {"http://10.1.2.3:8080/x/key", a, u" /s:IP /t:IPX", {"/s:http://10.1.2.3:8080", "/t:http://10.1.2.3:8080X"}},
        {"https://host.example/x/key", a, u" IP", {"https://host.example"}},
        {"http://h/x", "QUSetup.exe", u" /ignored false", {"/im", "two words"}},
        {"http://h/x", a, u" \"a b\" c;d $(touch made1) `touch made2` 'q' \\\"e\\\" && |x >made3",
         {"a b", "c;d", "$(touch", "made1)", "`touch", "made2`", "'q'", "\"e\"", "&&", "|x", ">made3"}},
    };
    for (const Case& c : cases) {
        CUpdateEngine engine;
        engine.downloadRoot = Utf8ToUtf16(c.root);
        engine.imSetupArgs = u"/im \"two words\"";
        const WString program = Program(c.program);
        fs::remove(root_ / "setup.record");
        EXPECT_TRUE(engine.RunFile(Run(), program, c.parameters)) << c.program;
        EXPECT_EQ(c.arguments, Arguments()) << Utf16ToUtf8(c.parameters);
    }
    for (const char* made : {"made1", "made2", "made3"}) EXPECT_FALSE(fs::exists(App("run") / made)) << made;
}

TEST_F(RunFileTest, ProgramThatCannotStartIsLogged) {
    CUpdateEngine engine;
    EXPECT_FALSE(engine.RunFile(Run(), u"", u""));
    EXPECT_FALSE(engine.RunFile(Run(), Run() + u"\\missing.exe", u""));
    EXPECT_TRUE(Logged("file(" + Utf16ToUtf8(Run()) + "\\missing.exe) run failed!"));
    // Signed, but its working folder does not exist.
    const WString program = Program(test::Exe("a"));
    EXPECT_FALSE(engine.RunFile(apps_ + u"\\nowhere", program, u""));
    EXPECT_TRUE(Logged("file(" + Utf16ToUtf8(program) + ") run failed!"));
    EXPECT_FALSE(fs::exists(root_ / "setup.record"));
}

// A file put in the program's place after its check is not what runs: the checked one is.
// On Windows the open file cannot be replaced at all while it is held.
TEST_F(RunFileTest, ProgramSwappedAfterItsCheckNeverRuns) {
    const WString program = Program(test::Exe("a"));
    const fs::path swapped = root_ / "swapped";
#ifdef _WIN32
    WriteFile(swapped, test::SetupProgram("unsigned"));
#else
    WriteFile(swapped, "#!/bin/sh\ntouch \"$SETUP_RECORD.swapped\"\n");
    test::MakeExecutable(swapped);
#endif
    CUpdateEngine engine;
    std::error_code swapError;
    engine.checkedHook = [&](WStringView path) {
        EXPECT_EQ(program, WString(path));
        fs::rename(swapped, Posix(path), swapError);
    };
    // The unsigned copy would record its arguments as the checked one does, so on
    // Windows a swap there must not happen.
    EXPECT_TRUE(engine.RunFile(Run(), program, u" /checked"));
    EXPECT_EQ(std::vector<std::string>{"/checked"}, Arguments());
#ifdef _WIN32
    EXPECT_TRUE(swapError) << "the checked program was replaced while held";
    EXPECT_EQ(test::SetupProgram(), ReadFile(Posix(program)));
#else
    EXPECT_FALSE(swapError) << swapError.message();
    EXPECT_FALSE(fs::exists(root_ / "setup.record.swapped"));
    EXPECT_NE(test::kSetupScript, ReadFile(App("run") / "a.sh"));  // the swap did happen
#endif
}

// The worker waits until the program ends: on Linux the program reads a FIFO the test
// writes; on Windows the stand-in named "wait*" writes "pid" and waits for a file "go".
TEST_F(RunFileTest, WaitsUntilTheProgramEnds) {
    const fs::path folder = App("run");
#ifdef _WIN32
    const std::string name = "wait.exe";
    const fs::path started = folder / "pid";
    WriteFile(folder / name, test::SetupProgram());
#else
    const std::string name = "wait.sh";
    const fs::path started = root_ / "setup.record";
    const fs::path fifo = root_ / "release";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    WriteFile(folder / name, "#!/bin/sh\ntouch \"$SETUP_RECORD\"\nread line < '" + fifo.string() + "'\n");
    signer_.Sign(folder / name);
#endif

    CUpdateEngine engine;
    std::atomic<bool> returned{false};
    bool result = false;
    std::thread worker([&] {
        result = engine.RunFile(Run(), Run() + u"\\" + Utf8ToUtf16(name), u"");
        returned = true;
    });
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(started); }));
    EXPECT_FALSE(returned.load());  // the program runs, the worker waits
#ifdef _WIN32
    WriteFile(folder / "go", "go");
#else
    {
        std::ofstream release(fifo);
        release << "go\n";
    }
#endif
    worker.join();
    EXPECT_TRUE(result);
}

}  // namespace
}  // namespace halvex
