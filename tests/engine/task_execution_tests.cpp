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
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <set>

#include "config/registry_records.h"
#include "engine/plugin_install.h"
#include "engine/update_engine.h"
#include "platform/file_beneath.h"
#include "platform/shell_execute.h"
#include "tests/engine/zip_fixture.h"
#include "tests/support/install_test_support.h"
#include "tests/support/test_http_server.h"
#include "platform/process_info.h"
// The server's header brings <windows.h> in the Windows form, after process_info.h was
// first read: the name GetModuleFileName is taken back from that header's macro here.
#undef GetModuleFileName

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

    // The package the cases with planted links install: a.txt and sub/b.txt.
    void PublishForPlantedLinks() {
        StartServer();
        Package("sample")
            .Add({.relative = "a.txt", .content = "a", .action = "action="})
            .Add({.relative = "sub/b.txt", .content = "b", .action = "action="})
            .Write();
    }
#ifdef _WIN32
    static constexpr const char* kLinksNotMade =
        "the cases plant symbolic links, which Wine does not make and Windows makes only for users with the right to";
#endif

    std::vector<std::string> Requests() {
        std::lock_guard<std::mutex> lock(requestsMutex_);
        return requests_;
    }

    // A signer whose key is not among the trusted ones.
    test::TestSigner Stranger() const {
        fs::create_directories(root_ / "untrusted");
        return test::TestSigner(root_ / "stranger-keys", root_ / "untrusted");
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
    expected.push_back(WM_PROGRESS_WAITING);  // for the setup program
    expected.push_back(WM_PROGRESS_RUN);
    expected.push_back(WM_PROGRESS_DONE);
    EXPECT_EQ(expected, progress.messages);
    EXPECT_EQ((std::vector<std::string>{"Sample", setupName}), progress.names);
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

// Each file rests 10 ms between its unpack and its check, but the rests overlap the
// unpacking of the files after it; the log still takes the files one by one.
TEST_F(InstallTest, EveryFileRestsBeforeItsCheckWhileTheNextAreUnpacked) {
    using Clock = std::chrono::steady_clock;
    constexpr int kFiles = 100;
    constexpr auto kRest = std::chrono::milliseconds(10);
    StartServer();
    PackageBuilder package = Package("many");
    for (int i = 0; i < kFiles; ++i)
        package.Add({.relative = "f" + std::to_string(i) + ".txt", .content = std::string(4096, char('a' + i % 26)),
                     .action = "action="});
    package.Write();
    CUpdateEngine engine;
    Prepare(engine, "many");
    ASSERT_EQ(kFiles, engine.downloadList.count);
    ASSERT_TRUE(engine.DownloadFiles(nullptr));

    std::map<std::string, Clock::time_point> unpackedAt;
    std::vector<std::string> checked;
    std::vector<Clock::duration> rests;
    // Checks at which a later file was already unpacked: the rests overlap the unpacking.
    // A clock bound on the whole run would say the same only on an idle machine.
    int lookedAhead = 0;
    engine.unpackHook = [&](WStringView path, CUpdateEngine::UnpackStep step) {
        const std::string name = Posix(path).filename().string();
        if (step == CUpdateEngine::UnpackStep::Unpacked) {
            unpackedAt[name] = Clock::now();
            return;
        }
        checked.push_back(name);
        ASSERT_EQ(1u, unpackedAt.count(name)) << name << " checked before it was unpacked";
        rests.push_back(Clock::now() - unpackedAt[name]);
        if (unpackedAt.size() > checked.size()) ++lookedAhead;
    };
    RecordingProgress progress;
    ASSERT_TRUE(engine.UncompressFiles(&progress));

    std::vector<std::string> names;
    std::vector<std::string> expectedLog;
    for (int i = 0; i < kFiles; ++i) {
        names.push_back("f" + std::to_string(i) + ".txt");
        expectedLog.push_back("begin to uncompress the file(" + names.back() + ")");
        expectedLog.push_back("file(" + names.back() + ") uncompress success");
    }
    EXPECT_EQ(names, checked);
    ASSERT_EQ(std::size_t{kFiles}, rests.size());
    for (int i = 0; i < kFiles; ++i) EXPECT_GE(rests[i], kRest) << names[i];
    EXPECT_GE(lookedAhead, kFiles / 3) << "no file was unpacked during another's rest: the rests add up";
    EXPECT_EQ(expectedLog, LogFrom(expectedLog.front()));
    EXPECT_EQ(std::vector<UINT>(kFiles, WM_PROGRESS_UNCOMPRESS), progress.messages);
    EXPECT_FALSE(engine.checkFailed);
    for (const std::string& name : names) EXPECT_TRUE(fs::exists(Posix(engine.tempDir) / name)) << name;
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

// A plug-in installs from its whole manifest or not at all: a manifest with a line too
// long between two tasks, or with two tasks that would share a temporary file, leaves its
// row unavailable, installs none of its files and records no version, so the next start
// offers it again. A manifest in UTF-16 with its byte-order mark, and a file whose name
// is inside its folder's name beside a file of that name, install whole.
TEST_F(InstallTest, PluginInstallsFromTheWholeManifestOrNotAtAll) {
    StartServer();
    const auto keep = [](const std::string& text) { return text; };
    const struct {
        const char* key;
        std::vector<std::string> files;
        std::function<std::string(const std::string&)> manifest;
        bool installs;
    } cases[] = {
        {"cut", {"a.txt", "sub/b.txt"},
         [](std::string text) { return text.insert(text.find("taskend\n") + 8, std::string(400, 'y') + "\n"); }, false},
        {"wide", {"a.txt", "sub/b.txt"}, [](const std::string& text) { return test::Utf16WithMark(text, false); }, true},
        {"alike", {"a.txt.d/a.txt", "a.txt"}, keep, true},
        {"sharing", {"sub/a.txt", "SUB/A.TXT"}, keep, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        PackageBuilder package = Package(c.key);
        for (const std::string& file : c.files) package.Add({.relative = file, .content = file, .action = "action="});
        package.Write();
        const fs::path manifest = root_ / "server" / c.key / "Update.ini";
        WriteFile(manifest, c.manifest(ReadFile(manifest)));
        CActivexRowState row;
        row.SetInfo(false, Utf8ToUtf16(c.key), u"P", u"", u"1", 2, 2, 0, false);
        row.SetPaths(Base(), work_, apps_, u"");
        EXPECT_EQ(c.installs ? 0u : 1u, row.unavailable);
        EXPECT_EQ(c.installs, row.InstallPlugin(nullptr));
        for (const std::string& file : c.files) {
            EXPECT_EQ(c.installs ? file : "", ReadFile(App(c.key) / file)) << file;
        }
        WString recorded;
        EXPECT_EQ(c.installs, CRegistry::Instance()->ReadVersion(Utf8ToUtf16(c.key), recorded));
    }
    EXPECT_TRUE(Logged("the ini file cannot be read whole: a line longer than 259 characters at line 10"));
    EXPECT_TRUE(Logged("the temporary paths of file(sub\\a.txt) and file(SUB\\A.TXT) are the same file: SUB\\A.TXT"));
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
    std::vector<std::string> unpacked;
    engine->unpackHook = [&](WStringView path, CUpdateEngine::UnpackStep step) {
        if (step == CUpdateEngine::UnpackStep::Unpacked) unpacked.push_back(Posix(path).filename().string());
    };
    EXPECT_FALSE(engine->Execute(nullptr));
    // The file before the broken archive is checked and logged whole; nothing after it
    // is unpacked.
    const std::vector<std::string> expected{
        "begin to uncompress the file(a.txt)",
        "file(a.txt) uncompress success",
        "begin to uncompress the file(b.txt)",
        "file(b.txt) uncompress failed!",
        "the archive of file(b.txt): not a ZIP archive that can be read",
    };
    EXPECT_EQ(expected, LogFrom(expected.front()));
    EXPECT_EQ(std::vector<std::string>{"a.txt"}, unpacked);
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

// The line after "uncompress failed!" says why, with the entry's method, sizes, CRC-32
// and name as the archive's directory gives them.
TEST_F(InstallTest, ArchiveThatFailsToUnpackIsExplainedInTheLog) {
    StartServer();
    std::string content;
    for (int i = 0; i < 2000; ++i) content += std::to_string(i * 7919 % 10007) + ' ';
    Package("sample").Add({.relative = "a.txt", .content = content, .action = "action="}).Write();
    const fs::path archive = root_ / "server" / "sample" / "a.txt.acm";
    std::string bytes = ReadFile(archive);
    const std::size_t data = 30 + 5;  // the local header and the name, no extra field
    ASSERT_EQ(0u, test::LeAt(bytes, 28, 2));
    const uint64_t packed = test::LeAt(bytes, 18, 4);
    // Damaged deflate data: the first block's header names the reserved block type.
    bytes[data] = '\xFF';
    WriteFile(archive, bytes);
    CUpdateEngine engine;
    Prepare(engine, "sample");
    EXPECT_FALSE(engine.Execute(nullptr));
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08x", static_cast<unsigned>(test::LeAt(bytes, 14, 4)));
    const std::vector<std::string> expected{
        "file(a.txt) uncompress failed!",
        "the archive of file(a.txt): the deflate data is damaged; entry(a.txt) method 8, size " +
            std::to_string(content.size()) + ", packed " + std::to_string(packed) + ", crc " + crc,
    };
    EXPECT_EQ(expected, LogFrom(expected.front()));
}

// Run as a child process by PartialFileOfAKilledCopyIsRemovedByTheNextCopy: a copy from
// the blocking source the environment names, which only a kill ends.
TEST(KilledCopyChild, CopiesUntilKilled) {
    const char* copy = std::getenv("HALVEX_TEST_KILLED_COPY");
    if (copy == nullptr) GTEST_SKIP() << "run by PartialFileOfAKilledCopyIsRemovedByTheNextCopy";
    const std::vector<std::string> paths = Lines(copy);  // source, destination, install root
    ASSERT_EQ(3u, paths.size());
    CUpdateEngine::CopyAndRemove(Utf8ToUtf16(paths[0]), Utf8ToUtf16(paths[1]), Utf8ToUtf16(paths[2]));
}

// A copy killed half-way leaves its partial file beside the destination; the next copy
// into that folder removes it, and only it: not a name of another pattern, not the
// partial file of a write this process still makes, not a link (which is never followed).
TEST_F(InstallTest, PartialFileOfAKilledCopyIsRemovedByTheNextCopy) {
#ifdef _WIN32
    const std::string own = ".halvex~";
#else
    const std::string own = ".halvex:";
#endif
    StartServer();
    Package("sample").Add({.relative = "bin/a.txt", .content = "a", .action = "action="}).Write();
    const fs::path bin = App("sample") / "bin";
    const std::vector<std::string> others{"notes.partial", own + "short.partial", own + "0123456789ABCDEF.partial",
                                          ".halvex-0123456789abcdef.partial"};
    for (const std::string& name : others) WriteFile(bin / name, "not the copy's");

    test::BlockingSource source(root_ / "source");
    ShellExecuteInfo child;
    child.mask = kSeeMaskNoCloseProcess;
    child.verb = u"open";
    child.file = GetModuleFileName(1000);
    child.parameters = u"--gtest_filter=KilledCopyChild.CopiesUntilKilled";
    {
        const test::ScopedEnv copy("HALVEX_TEST_KILLED_COPY", source.path() + "\n" + AppsText() +
                                                                  "\\sample\\bin\\big.bin\n" + AppsText() + "\n");
        ASSERT_TRUE(ShellExecuteExW(child));
    }
    ASSERT_TRUE(source.WaitForReader());
    ASSERT_TRUE(WaitUntil([&] { return Partials(bin).size() == others.size() + 1; }));
    ASSERT_TRUE(test::KillProcess(child.process.pid()));
    EXPECT_EQ(kWaitObject0, WaitForSingleObject(child.process, 10000));
    std::vector<std::string> kept;
    for (const std::string& name : others) kept.push_back((bin / name).string());
    std::vector<std::string> left = Partials(bin);
    ASSERT_EQ(others.size() + 1, left.size());

#ifndef _WIN32
    WriteFile(root_ / "outside", "outside");
    fs::create_symlink(root_ / "outside", bin / (own + "fedcba9876543210.partial"));
    kept.push_back((bin / (own + "fedcba9876543210.partial")).string());
#endif
    FileBeneath writing;
    ASSERT_TRUE(writing.Create(apps_, apps_ + u"\\sample\\bin\\still.txt"));
    kept.push_back((bin / writing.TemporaryName()).string());

    CUpdateEngine engine;
    Prepare(engine, "sample");
    EXPECT_TRUE(engine.Execute(nullptr));
    EXPECT_EQ("a", ReadFile(bin / "a.txt"));
    left = Partials(bin);
    std::sort(left.begin(), left.end());
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, left);
    for (const std::string& name : others) EXPECT_EQ("not the copy's", ReadFile(bin / name)) << name;
#ifndef _WIN32
    EXPECT_EQ("outside", ReadFile(root_ / "outside"));
#endif
    ASSERT_TRUE(writing.Write("still", 5));
    EXPECT_TRUE(writing.Commit());
    EXPECT_EQ("still", ReadFile(bin / "still.txt"));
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
    GTEST_SKIP() << kLinksNotMade;
#endif
    PublishForPlantedLinks();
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

// Links planted in the temporary folder while the engine works there (the working folder
// may be writable by others: a user's documents) lead no write outside it: a link at the
// manifest's, an archive's or an unpacked file's place is replaced by the file itself, and
// a folder link on an archive's way fails its download.
TEST_F(InstallTest, LinksPlantedInTheTemporaryFolderAreNotFollowed) {
#ifdef _WIN32
    GTEST_SKIP() << kLinksNotMade;
#endif
    PublishForPlantedLinks();
    const fs::path outside = root_ / "outside";
    const struct {
        const char* what;
        std::function<void(const fs::path& temp)> plant;
        bool installs;
    } cases[] = {
        {"links at the manifest, an archive and an unpacked file",
         [&](const fs::path& temp) {
             fs::create_symlink(outside / "manifest", temp / "Update.ini");
             fs::create_symlink(outside / "archive", temp / "a.txt.acm");
             fs::create_symlink(outside / "unpacked", temp / "a.txt");
         },
         true},
        {"a folder link on an archive's way",
         [&](const fs::path& temp) { fs::create_directory_symlink(outside, temp / "sub"); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(outside);
        fs::remove_all(App("sample"));
        WriteFile(outside / "manifest", "outside");
        WriteFile(outside / "archive", "outside");
        CUpdateEngine engine;
        engine.Setup(false, Base() + u"/sample", apps_ + u"\\sample", work_, u"");
        c.plant(Posix(engine.tempDir));
        ASSERT_TRUE(engine.FetchManifest());
        ASSERT_TRUE(engine.ParseManifest());
        EXPECT_EQ(c.installs, engine.Execute(nullptr));
        EXPECT_EQ(c.installs, ReadFile(App("sample") / "a.txt") == "a");
        EXPECT_EQ("outside", ReadFile(outside / "manifest"));
        EXPECT_EQ("outside", ReadFile(outside / "archive"));
        EXPECT_EQ(2, std::distance(fs::directory_iterator(outside), fs::directory_iterator()));
    }
    EXPECT_TRUE(Logged("file\uFF08b.txt\uFF09download failed! and ErrorID = 3"));
    EXPECT_TRUE(Logged("the folder(" + Utf16ToUtf8(work_) + "\\" + std::to_string(CUpdateEngine::engineCounter - 1) +
                       "\\sub\\) cannot be made without following a link"));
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
    const test::TestSigner stranger = Stranger();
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

// A setup task that is an installer package runs through the system's msiexec.exe, and
// only when a pinned publisher signed it: the package puts installed.txt into the folder
// HALVEX_TEST_PACKAGE_DIR names. A package by a stranger or unsigned never reaches
// msiexec and leaves nothing, both as a plug-in's task (checked where it was unpacked)
// and handed to RunFile itself (the check that holds the file until it starts).
TEST_F(InstallTest, InstallerPackageRunsOnlyWhenItsPublisherIsPinned) {
#ifndef _WIN32
    GTEST_SKIP() << "installer packages are handed to msiexec.exe, which only Windows has";
#else
    struct Case {
        const char* package;  // of the build's copies beside the test binary
        bool installs;
    };
    const std::vector<Case> cases{
        {"publisher-signed", true},
        {"stranger-signed", false},
        {"unsigned", false},
    };
    StartServer();
    int run = 0;
    // Installs the package at `program` (a Windows path) by `install`, which says whether
    // it succeeded, then removes what it installed: the product (the same in each copy)
    // stays registered with the system until then, and a second install of it would only
    // repair the first.
    const auto expect = [&](const Case& c, const std::string& program, const std::function<bool()>& install) {
        const fs::path target = root_ / ("target" + std::to_string(run++));
        const test::ScopedEnv targetEnv("HALVEX_TEST_PACKAGE_DIR", Utf16ToUtf8(WindowsPathOf(target)));
        EXPECT_EQ(c.installs, install()) << c.package << " " << program;
        EXPECT_EQ(c.installs, fs::exists(target / "installed.txt")) << c.package << " " << program;
        EXPECT_EQ(!c.installs, Logged("file(" + program + ") run failed!")) << c.package << " " << program;
        if (fs::exists(target / "installed.txt")) {
            const std::string remove = "msiexec /x \"" + program + "\" /qn";
            EXPECT_EQ(0, std::system(remove.c_str())) << remove;
            EXPECT_FALSE(fs::exists(target / "installed.txt")) << remove;
        }
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const fs::path package = test::ProgramFolder() / "signing" / "msi" / (std::string(c.package) + ".msi");
        ASSERT_TRUE(fs::exists(package)) << "not built: " << package;
        const std::string key = "msi" + std::to_string(i);
        Package(key)
            .Add({.relative = "setup.msi", .content = ReadFile(package), .action = "action=@filename@ /qn", .sign = c.installs})
            .Write();
        CActivexRowState row;
        row.SetInfo(false, Utf8ToUtf16(key), u"P", u"", u"1", 2, 2, 0, false);
        row.SetPaths(Base(), work_, apps_, u"");
        expect(c, AppsText() + "\\" + key + "\\setup.msi", [&] { return row.InstallPlugin(nullptr); });
        WString recorded;
        EXPECT_EQ(c.installs, CRegistry::Instance()->ReadVersion(Utf8ToUtf16(key), recorded)) << c.package;

        const fs::path direct = App("direct") / (key + ".msi");
        WriteFile(direct, ReadFile(package));
        CUpdateEngine engine;
        expect(c, Utf16ToUtf8(WindowsPathOf(direct)),
               [&] { return engine.RunFile(WindowsPathOf(App("direct")), WindowsPathOf(direct), u" /qn"); });
    }
#endif
}

// A refused setup program or COM server is checked where it was unpacked and lands
// nowhere: the plug-in fails, nothing of it is copied (an installed copy stays as it
// was), nothing runs, is registered or recorded. The next start needs the file again,
// fetches it, refuses it and fails again. A refused file already in place (an older
// build copied refused code) never counts as current, whatever its CRC.
TEST_F(InstallTest, RefusedCodeNeverLandsAndIsRefusedAgainOnTheNextStart) {
    const test::TestSigner stranger = Stranger();
    struct Case {
        const char* what;
        File code;
        std::string installedCode;  // what lies at the code's place before; empty: nothing
        std::string installedData;  // what lies at data.txt's place before; empty: nothing
        std::string recorded;       // the version recorded before; empty: none
    };
    const std::string unsignedSetup = test::SetupProgram("unsigned");
    const File setup{.relative = test::Exe("setup"), .content = unsignedSetup, .action = "action=@filename@"};
    const std::vector<Case> cases{
        {"unsigned setup program", setup, "", "", ""},
        {"COM server of an untrusted key over an installed one",
         {.relative = "bin/x.dll", .content = test::ComServer("new COM", "stranger"),
          .action = "action=regsvr32 /s @filename@", .sign = true, .signedBy = &stranger},
         "installed COM server", "data v1", ""},
        {"unsigned setup program in place, the version recorded", setup, unsignedSetup, "data v2", "1"},
    };
    // A file's bytes; empty when there is none.
    const auto contents = [](const fs::path& file) { return fs::exists(file) ? ReadFile(file) : std::string(); };
    StartServer();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const std::string key = "n" + std::to_string(i);
        Package(key).Add(c.code).Add({.relative = "data.txt", .content = "data v2", .action = "action="}).Write();
        const fs::path code = App(key) / c.code.relative;
        if (!c.installedCode.empty()) WriteFile(code, c.installedCode);
        if (!c.installedData.empty()) WriteFile(App(key) / "data.txt", c.installedData);
        if (!c.recorded.empty()) {
            ASSERT_TRUE(CRegistry::Instance()->WriteVersion(Utf8ToUtf16(key), Utf8ToUtf16(c.recorded)));
        }
        std::string destination = AppsText() + "\\" + key + "\\" + c.code.relative;
        std::replace(destination.begin(), destination.end(), '/', '\\');
        const std::string archive = "/plugins/" + key + "/" + c.code.relative + ".acm";
        for (int start = 1; start <= 2; ++start) {
            const std::string what = std::string(c.what) + ", start " + std::to_string(start);
            CActivexRowState row;
            row.SetInfo(false, Utf8ToUtf16(key), u"N", u"", u"1", 2, 2, 0, !c.recorded.empty());
            row.SetPaths(Base(), work_, apps_, u"");
            // The refused file is to be fetched: a recorded plug-in shows "update" (更新), not
            // "installed", the others "install" (安装).
            EXPECT_GE(row.TaskCount(), 1) << what;
            EXPECT_EQ(c.recorded.empty() ? WString(u"\u5B89\u88C5") : WString(u"\u66F4\u65B0"),
                      row.InitialAppearance().label)
                << what;
            EXPECT_FALSE(row.InstallPlugin(nullptr)) << what;
            EXPECT_EQ(c.recorded.empty() ? 0u : 1u, row.installed) << what;  // as it was
            EXPECT_EQ(c.recorded.empty() ? 0u : 1u, row.needsUpdate) << what;
            ASSERT_TRUE(test::WaitForChildProcesses());
            EXPECT_FALSE(fs::exists(root_ / "setup.record")) << what;
            EXPECT_FALSE(fs::exists(root_ / "regsvr32.record")) << what;
            WString recorded;
            EXPECT_EQ(!c.recorded.empty(), CRegistry::Instance()->ReadVersion(Utf8ToUtf16(key), recorded)) << what;
            EXPECT_EQ(c.recorded, Utf16ToUtf8(recorded)) << what;
            EXPECT_EQ(c.installedCode, contents(code)) << what;
            EXPECT_EQ(c.installedData, contents(App(key) / "data.txt")) << what;
            const std::vector<std::string> log = Log();
            EXPECT_EQ(start, std::count(log.begin(), log.end(), "file(" + destination + ") run failed!")) << what;
            EXPECT_EQ(start, std::count(log.begin(), log.end(), "the activex(" + key + ") update failed")) << what;
            const std::vector<std::string> asked = Requests();
            EXPECT_EQ(start, std::count(asked.begin(), asked.end(), archive)) << what;
        }
    }
}

#ifndef _WIN32
// A setup program fetched again while its signature is current (the installed copy was
// damaged) is checked against the signature already installed beside its place.
TEST_F(InstallTest, FetchedCodeIsCheckedAgainstItsInstalledSignatureWhenThatIsCurrent) {
    StartServer();
    Package("s")
        .Add({.relative = "setup.sh", .content = test::kSetupScript, .action = "action=@filename@", .sign = true})
        .Write();
    {
        CActivexRowState first;
        first.SetInfo(false, u"s", u"S", u"", u"1", 2, 2, 0, false);
        first.SetPaths(Base(), work_, apps_, u"");
        ASSERT_TRUE(first.InstallPlugin(nullptr));
    }
    WriteFile(App("s") / "setup.sh", "damaged");
    fs::remove(root_ / "setup.record");
    CActivexRowState row;
    row.SetInfo(false, u"s", u"S", u"", u"1", 2, 2, 0, true);
    row.SetPaths(Base(), work_, apps_, u"");
    ASSERT_EQ(1, row.TaskCount());  // the program alone: its signature is current
    EXPECT_TRUE(row.InstallPlugin(nullptr));
    EXPECT_EQ(test::kSetupScript, ReadFile(App("s") / "setup.sh"));
    EXPECT_TRUE(fs::exists(root_ / "setup.record"));
}
#endif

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
                                 WM_PROGRESS_RUN, WM_PROGRESS_WAITING, WM_PROGRESS_DONE}),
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

// A setup program still running at the bound (a setting, made short here) fails its run
// with a line naming it, and is left running: it still ends as it would have. The
// progress window was told its name before the wait.
TEST_F(RunFileTest, ProgramStillRunningAtTheBoundFailsAndIsLeftRunning) {
    const test::ScopedEnv bound("HALVEX_SETUP_WAIT_SECONDS", "1");
    const fs::path folder = App("run");
    const std::string name = test::Exe("wait");
    WriteFile(folder / name, test::WaitingProgram());
    signer_.Sign(folder / name);
    const WString program = Run() + u"\\" + Utf8ToUtf16(name);

    CUpdateEngine engine;
    RecordingProgress progress;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(engine.RunFile(Run(), program, u"", &progress));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(900));
    EXPECT_LT(waited, std::chrono::seconds(4));
    EXPECT_EQ(std::vector<UINT>{WM_PROGRESS_WAITING}, progress.messages);
    EXPECT_EQ(std::vector<std::string>{name}, progress.names);
    const std::string path = Utf16ToUtf8(program);
    EXPECT_TRUE(Logged("file(" + path + ") did not end within 1 seconds and is left running"));
    EXPECT_TRUE(Logged("file(" + path + ") run failed!"));
    EXPECT_FALSE(fs::exists(folder / "done"));
    WriteFile(folder / "go", "go");
    EXPECT_TRUE(WaitUntil([&] { return fs::exists(folder / "done"); })) << "the program was not left running";
}

// A stop asked for while the install waits for a setup program takes effect when that
// program ends: no later program starts and no COM server is registered, and the plug-in
// does not count as installed.
TEST_F(InstallTest, StopDuringASetupProgramTakesEffectWhenItEnds) {
    StartServer();
    Package("sample")
        .Add({.relative = test::Exe("wait"), .content = test::WaitingProgram(), .action = "action=@filename@", .sign = true})
        .Add({.relative = test::Exe("setup"), .content = test::SetupProgram(), .action = "action=@filename@", .sign = true})
        .Add({.relative = "bin/x.dll", .content = test::ComServer("COM"), .action = "action=regsvr32 /s @filename@",
              .sign = true})
        .Write();
    CUpdateEngine engine;
    Prepare(engine, "sample");
    RecordingProgress progress;
    progress.onWaiting = [&] {
        progress.stop = true;
        WriteFile(App("sample") / "go", "go");
    };
    EXPECT_FALSE(engine.Execute(&progress));
    EXPECT_EQ("done\n", ReadFile(App("sample") / "done"));
    EXPECT_EQ(std::vector<std::string>{test::Exe("wait")}, progress.names);
    EXPECT_TRUE(Logged("install stopped before file(" + test::Exe("setup") + ")"));
    EXPECT_FALSE(Logged("begin to run the file(" + test::Exe("setup") + ")"));
    EXPECT_TRUE(Logged("install stopped before file(x.dll)"));
    EXPECT_FALSE(fs::exists(root_ / "setup.record"));
    // Once no program this test started still runs, no registration is still to come.
    ASSERT_TRUE(test::WaitForChildProcesses());
    EXPECT_EQ(std::vector<std::string>{}, Registrations());
}

}  // namespace
}  // namespace halvex
