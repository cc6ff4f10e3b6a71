#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/process_info.h"
#include "platform/path.h"
#include "platform/shell_execute.h"
#include "platform/web_browser.h"
#include "tests/support/test_support.h"

namespace halvex {
namespace {

namespace fs = std::filesystem;

// A shell script as the program; it writes its working folder and each argument on a
// line of its own beside itself ("NAME.args", renamed into place when complete).
constexpr char kRecorder[] =
    "#!/bin/sh\n"
    "pwd > \"$0.cwd\"\n"
    "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.tmp\"\n"
    "mv \"$0.tmp\" \"$0.args\"\n"
    "exit 7\n";

// Writes its pid, then waits (at most 5 s) for the file "go" beside itself.
constexpr char kWaiter[] =
    "#!/bin/sh\n"
    "dir=$(dirname \"$0\")\n"
    "echo $$ > \"$dir/pid.tmp\" && mv \"$dir/pid.tmp\" \"$dir/pid\"\n"
    "i=0; while [ ! -e \"$dir/go\" ] && [ $i -lt 500 ]; do sleep 0.01; i=$((i+1)); done\n"
    "echo done > \"$dir/done\"\n";

void MakeProgram(const fs::path& path, const std::string& text) {
    test::WriteFile(path, text);
    fs::permissions(path, fs::perms::owner_all);
}

#ifdef _WIN32
constexpr char kProgramSuffix[] = ".exe";

// The stand-in program beside the test binary, copied to `path`; its name says what it
// does (tests/platform/stand_in_program.cpp).
void MakeStandIn(const fs::path& path) {
    const fs::path self(GetModuleFileName(32768));
    fs::create_directories(path.parent_path());
    fs::copy_file(self.parent_path() / "halvex_stand_in.exe", path, fs::copy_options::overwrite_existing);
}
void MakeRecorder(const fs::path& path) { MakeStandIn(path); }
void MakeWaiter(const fs::path& path) { MakeStandIn(path); }
#else
constexpr char kProgramSuffix[] = ".sh";

void MakeRecorder(const fs::path& path) { MakeProgram(path, kRecorder); }
void MakeWaiter(const fs::path& path) { MakeProgram(path, kWaiter); }
#endif

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

TEST(ShellExecuteEx, ParametersArriveUnparsedAndTheProcessIsWaitedFor) {
    test::IsolatedSettings settings;
    const fs::path tools = settings.driveC() / "tools";
    const fs::path work = settings.driveC() / "work";
    fs::create_directories(work);
    const fs::path program = tools / (std::string("rec") + kProgramSuffix);
    MakeRecorder(program);

    ShellExecuteInfo info;
    info.mask = kSeeMaskNoCloseProcess | kSeeMaskFlagNoUi;
    info.verb = u"runas";
    info.file = WindowsPathOf(program);
    info.parameters =
        uR"x(plain "two words" a;touch${IFS}pwned1 "$(touch pwned2)" `touch pwned3` x|touch&pwned4>o )x"
        uR"x('single quoted' "quote\"inside" back\slash "end\\" "")x"
        u" \"\u6587\u4ef6 \u540d\"";
    info.directory = WindowsPathOf(work);
    info.show = kSwHide;
    ASSERT_TRUE(ShellExecuteExW(info));
    EXPECT_GT(info.instApp, 32);
    ASSERT_TRUE(info.process.valid());
    ASSERT_EQ(kWaitObject0, WaitForSingleObject(info.process, kInfinite));
    uint32_t exitCode = 0;
    ASSERT_TRUE(GetExitCodeProcess(info.process, exitCode));
    EXPECT_EQ(7u, exitCode);

    EXPECT_EQ(Joined({"plain", "two words", "a;touch${IFS}pwned1", "$(touch pwned2)", "`touch", "pwned3`",
                      "x|touch&pwned4>o", "'single", "quoted'", "quote\"inside", "back\\slash", "end\\", "",
                      "\xe6\x96\x87\xe4\xbb\xb6 \xe5\x90\x8d"}),
              test::ReadFile(program.string() + ".args"));
    EXPECT_EQ(work.string() + "\n", test::ReadFile(program.string() + ".cwd"));
#ifdef _WIN32
    // The parameter text reaches the command line as it was given.
    const std::string commandLine = test::ReadFile(program.string() + ".cmdline");
    const std::string parameters = Utf16ToUtf8(info.parameters);
    ASSERT_GE(commandLine.size(), parameters.size());
    EXPECT_EQ(parameters, commandLine.substr(commandLine.size() - parameters.size()));
#endif
    for (const char* name : {"pwned1", "pwned2", "pwned3", "pwned4", "o"}) {
        EXPECT_FALSE(fs::exists(work / name)) << name;
        EXPECT_FALSE(fs::exists(tools / name)) << name;
    }
    CloseHandle(info.process);
    EXPECT_FALSE(info.process.valid());
}

TEST(ShellExecuteEx, BoundedWaitOnARunningProcess) {
    test::IsolatedSettings settings;
    const fs::path dir = settings.root().path() / "w";
    MakeWaiter(dir / (std::string("wait") + kProgramSuffix));

    ShellExecuteInfo info;
    info.mask = kSeeMaskNoCloseProcess;
    info.file = WindowsPathOf(dir / (std::string("wait") + kProgramSuffix));
    ASSERT_TRUE(ShellExecuteExW(info));
    ASSERT_TRUE(test::WaitUntil([&] { return fs::exists(dir / "pid"); }));
    EXPECT_EQ(kWaitTimeout, WaitForSingleObject(info.process, 0));
    EXPECT_EQ(kWaitTimeout, WaitForSingleObject(info.process, 30));
    uint32_t exitCode = 0;
    ASSERT_TRUE(GetExitCodeProcess(info.process, exitCode));
    EXPECT_EQ(kStillActive, exitCode);

    test::WriteFile(dir / "go", "");
    EXPECT_EQ(kWaitObject0, WaitForSingleObject(info.process, 10000));
    EXPECT_TRUE(fs::exists(dir / "done"));
    ASSERT_TRUE(GetExitCodeProcess(info.process, exitCode));
    EXPECT_EQ(0u, exitCode);

    ShellExecuteInfo withoutHandle;
    withoutHandle.file = info.file;
    fs::remove(dir / "done");
    ASSERT_TRUE(ShellExecuteExW(withoutHandle));
    EXPECT_FALSE(withoutHandle.process.valid());
    EXPECT_EQ(kWaitFailed, WaitForSingleObject(withoutHandle.process, 0));
    ASSERT_TRUE(test::WaitUntil([&] { return fs::exists(dir / "done"); }));
}

#ifndef _WIN32
TEST(ShellExecuteEx, OpenFilesOfTheCallerAreNotInherited) {
    test::IsolatedSettings settings;
    const fs::path dir = settings.root().path() / "w";
    MakeProgram(dir / "fds.sh",
                "#!/bin/sh\n"
                "if [ -e /proc/$$/fd/$1 ]; then echo open; else echo closed; fi > \"$0.out\"\n"
                "if [ -e /proc/$$/fd/1 ]; then echo open; else echo closed; fi >> \"$0.out\"\n");
    // A file opened without close-on-exec, such as a lock file, stays with this process.
    const int fd = open((dir / "fds.sh").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(50, dup2(fd, 50));
    close(fd);

    ShellExecuteInfo info;
    info.mask = kSeeMaskNoCloseProcess;
    info.file = FromPosixPath((dir / "fds.sh").string());
    info.parameters = u"50";
    ASSERT_TRUE(ShellExecuteExW(info));
    ASSERT_EQ(kWaitObject0, WaitForSingleObject(info.process, kInfinite));
    close(50);
    EXPECT_EQ("closed\nopen\n", test::ReadFile(dir / "fds.sh.out"));
}

TEST(ShellExecuteEx, StartsTheOpenFileWhateverItsPathNamesNow) {
    test::IsolatedSettings settings;
    const fs::path dir = settings.driveC() / "app";
    fs::create_directories(dir);
    MakeProgram(dir / "setup.sh",
                "#!/bin/sh\n"
                "echo opened \"$@\" > \"$RECORD\"\n"
                "if [ -e /proc/$$/fd/4 ]; then echo leaked >> \"$RECORD\"; fi\n");
    const fs::path record = dir / "record";
    test::ScopedEnv recordEnv("RECORD", record.string());
    const CodeFile image(u"C:\\app\\setup.sh");
    ASSERT_TRUE(image.valid());
    // Another program renamed into the path after the file was opened.
    MakeProgram(dir / "new.sh", "#!/bin/sh\necho replaced > \"$RECORD\"\n");
    fs::rename(dir / "new.sh", dir / "setup.sh");

    ShellExecuteInfo info;
    info.mask = kSeeMaskNoCloseProcess;
    info.file = u"C:\\app\\setup.sh";
    info.parameters = u"/a";
    info.image = &image;
    ASSERT_TRUE(ShellExecuteExW(info));
    ASSERT_EQ(kWaitObject0, WaitForSingleObject(info.process, kInfinite));
    EXPECT_EQ("opened /a\n", test::ReadFile(record));

    // A file that could not be opened is not started by its path either.
    const CodeFile missing(u"C:\\app\\missing.sh");
    info.file = u"C:\\app\\setup.sh";
    info.image = &missing;
    EXPECT_FALSE(ShellExecuteExW(info));
}
#else
// The open file cannot be replaced, written or removed while it is held, so starting its
// path starts the checked bytes.
TEST(ShellExecuteEx, StartsTheOpenFileWhileItsPathCannotChange) {
    test::IsolatedSettings settings;
    const fs::path dir = settings.root().path() / "app";
    const fs::path program = dir / "rec-setup.exe";
    MakeRecorder(program);
    const CodeFile image(WindowsPathOf(program));
    ASSERT_TRUE(image.valid());
    test::WriteFile(dir / "new.exe", "MZ another program");
    std::error_code ec;
    fs::rename(dir / "new.exe", program, ec);
    EXPECT_TRUE(ec);
    fs::remove(program, ec);
    EXPECT_TRUE(ec);
    EXPECT_FALSE(std::ofstream(program, std::ios::binary | std::ios::app).is_open());

    ShellExecuteInfo info;
    info.mask = kSeeMaskNoCloseProcess;
    info.file = WindowsPathOf(program);
    info.parameters = u"/a";
    info.image = &image;
    ASSERT_TRUE(ShellExecuteExW(info)) << info.instApp;
    ASSERT_EQ(kWaitObject0, WaitForSingleObject(info.process, 30000));
    uint32_t exitCode = 0;
    ASSERT_TRUE(GetExitCodeProcess(info.process, exitCode));
    EXPECT_EQ(7u, exitCode);
    EXPECT_EQ("/a\n", test::ReadFile(program.string() + ".args"));

    // A file that could not be opened is not started by its path either.
    const CodeFile missing(WindowsPathOf(dir / "missing.exe"));
    info.image = &missing;
    EXPECT_FALSE(ShellExecuteExW(info));
}
#endif

TEST(ShellExecute, DoesNotWaitAndLeavesNoZombie) {
    test::IsolatedSettings settings;
    const fs::path dir = settings.root().path() / "w";
    MakeWaiter(dir / (std::string("wait") + kProgramSuffix));

    EXPECT_GT(ShellExecuteW(u"open", WindowsPathOf(dir / (std::string("wait") + kProgramSuffix)), u"", u"",
                            kSwShow),
              32);
    ASSERT_TRUE(test::WaitUntil([&] { return fs::exists(dir / "pid"); }));
    // Had the call waited, the program would have given up waiting and written "done".
    EXPECT_FALSE(fs::exists(dir / "done"));
#ifdef _WIN32
    test::WriteFile(dir / "go", "");
    ASSERT_TRUE(test::WaitUntil([&] { return fs::exists(dir / "done"); }));
#else
    const std::string pid = test::ReadFile(dir / "pid").substr(0, test::ReadFile(dir / "pid").find('\n'));
    ASSERT_TRUE(fs::exists("/proc/" + pid));

    test::WriteFile(dir / "go", "");
    ASSERT_TRUE(test::WaitUntil([&] { return fs::exists(dir / "done"); }));
    // Reaped in the background: the process is gone, not left as a zombie.
    EXPECT_TRUE(test::WaitUntil([&] { return !fs::exists("/proc/" + pid); }));
#endif
}

#ifdef _WIN32
// The system's own registration program, whatever the environment says; it ends with
// an error for a server that is not there.
TEST(ShellExecute, Regsvr32IsTheSystemsOwn) {
    test::IsolatedSettings settings;
    test::ScopedEnv regsvr32("HALVEX_REGSVR32", (settings.root().path() / "register.exe").string());
    ShellExecuteInfo info;
    info.mask = kSeeMaskNoCloseProcess | kSeeMaskFlagNoUi;
    info.verb = u"runas";
    info.file = u"regsvr32.exe";
    info.parameters = u"/s \"" + WindowsPathOf(settings.root().path() / "missing.dll") + u"\"";
    info.show = kSwHide;
    ASSERT_TRUE(ShellExecuteExW(info)) << info.instApp;
    ASSERT_EQ(kWaitObject0, WaitForSingleObject(info.process, 30000));
    uint32_t exitCode = 0;
    ASSERT_TRUE(GetExitCodeProcess(info.process, exitCode));
    EXPECT_NE(0u, exitCode);
    EXPECT_FALSE(fs::exists(settings.root().path() / "register.exe"));
}
#else
TEST(ShellExecute, Regsvr32IsTheConfiguredProgramOrTheOneOnPath) {
    test::IsolatedSettings settings;
    const fs::path configured = settings.root().path() / "bin" / "register.sh";
    const fs::path onPath = settings.root().path() / "path" / "regsvr32.exe";
    MakeProgram(configured, kRecorder);
    MakeProgram(onPath, kRecorder);
    const WString parameters = u"/s \"C:\\Program Files\\Halvex\\ctl.dll\"";
    const std::string expected = Joined({"/s", "C:\\Program Files\\Halvex\\ctl.dll"});

    {
        test::ScopedEnv regsvr32("HALVEX_REGSVR32", configured.string());
        for (const char16_t* name : {u"regsvr32.exe", u"REGSVR32.EXE", u"C:\\Windows\\system32\\regsvr32.exe"}) {
            fs::remove(configured.string() + ".args");
            EXPECT_GT(ShellExecuteW(u"runas", name, parameters, u"", kSwHide), 32) << Utf16ToUtf8(name);
            ASSERT_TRUE(test::WaitUntil([&] { return fs::exists(configured.string() + ".args"); }));
            EXPECT_EQ(expected, test::ReadFile(configured.string() + ".args"));
        }
    }
    fs::remove(configured.string() + ".args");
    test::ScopedEnv regsvr32("HALVEX_REGSVR32", "");
    test::ScopedEnv path("PATH", (settings.root().path() / "path").string() + ":/usr/bin:/bin");
    EXPECT_GT(ShellExecuteW(u"runas", u"regsvr32.exe", parameters, u"", kSwHide), 32);
    ASSERT_TRUE(test::WaitUntil([&] { return fs::exists(onPath.string() + ".args"); }));
    EXPECT_EQ(expected, test::ReadFile(onPath.string() + ".args"));
    EXPECT_FALSE(fs::exists(configured.string() + ".args"));

    test::ScopedEnv emptyPath("PATH", (settings.root().path() / "nowhere").string());
    EXPECT_EQ(kSeErrFileNotFound, ShellExecuteW(u"runas", u"regsvr32.exe", parameters, u"", kSwHide));
}
#endif

TEST(ShellExecute, ProgramsThatCannotBeStarted) {
    test::IsolatedSettings settings;
    const fs::path dir = settings.driveC() / "d";
    const fs::path ok = dir / (std::string("rec") + kProgramSuffix);
    MakeRecorder(ok);
    test::WriteFile(dir / "data.txt", "not a program");                // no execute right
    MakeProgram(dir / "setup.exe", std::string("MZ\x90\0\3\0\0\0", 8));  // not a program here
    fs::create_directories(dir / "sub");
    const WString d = WindowsPathOf(dir);

    struct Case {
        WString file;
        WString directory;
        int result;
    };
    std::vector<Case> cases = {
        {d + u"\\missing.exe", u"", kSeErrFileNotFound},
        {WindowsPathOf(settings.driveC() / "nofolder" / "setup.exe"), u"", kSeErrPathNotFound},
        {d + u"\\data.txt\\x.exe", u"", kSeErrPathNotFound},
        {d + u"\\setup.exe", u"", kErrorBadFormat},
        {u"no-such-program-anywhere.exe", u"", kSeErrFileNotFound},
        {u"", u"", kSeErrFileNotFound},
        {WindowsPathOf(ok), WindowsPathOf(settings.driveC() / "no" / "such" / "folder"), kSeErrPathNotFound},
    };
#ifndef _WIN32
    // On Windows the shell opens a document or a folder with the program made for it.
    cases.push_back({d + u"\\data.txt", u"", kSeErrAccessDenied});
    cases.push_back({d + u"\\sub", u"", kSeErrAccessDenied});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.file));
        EXPECT_EQ(c.result, ShellExecuteW(u"open", c.file, u"a b", c.directory, kSwShow));
        ShellExecuteInfo info;
        info.mask = kSeeMaskNoCloseProcess | kSeeMaskFlagNoUi;
        info.verb = u"runas";
        info.file = c.file;
        info.directory = c.directory;
        EXPECT_FALSE(ShellExecuteExW(info));
        EXPECT_EQ(c.result, info.instApp);
        EXPECT_FALSE(info.process.valid());
    }
    EXPECT_FALSE(fs::exists(ok.string() + ".args"));
}

// The browser the caller names gets the address as its only parameter.
TEST(OpenWebPage, ThePreferredBrowserGetsTheAddress) {
    test::IsolatedSettings settings;
    const fs::path browser = settings.root().path() / "b" / (std::string("rec") + kProgramSuffix);
    MakeRecorder(browser);
    EXPECT_GT(OpenWebPage(WindowsPathOf(browser), u"https://maker.example/page?a=1&b=2"), 32);
    // The browser is not waited for, so its record is waited for until it can be read: on
    // Windows the file it renames into place stays open for deletion a moment longer,
    // and a reader that does not share deletion is refused until it is closed.
    std::string args;
    ASSERT_TRUE(test::WaitUntil([&] { return !(args = test::ReadFile(browser.string() + ".args")).empty(); }));
    EXPECT_EQ("https://maker.example/page?a=1&b=2\n", args);
#ifdef _WIN32
    // Without that browser the shell opens only web addresses: anything else could name
    // a program or document to start.
    fs::remove(browser.string() + ".args");
    const WString missing = WindowsPathOf(settings.root().path() / "none" / "iexplore.exe");
    for (const WString& url : {WindowsPathOf(browser), u"file:///" + WindowsPathOf(browser), WString()})
        EXPECT_EQ(kSeErrNoAssociation, OpenWebPage(missing, url)) << Utf16ToUtf8(url);
    EXPECT_FALSE(test::WaitUntil([&] { return fs::exists(browser.string() + ".args"); }, std::chrono::seconds(1)));
#endif
}

}  // namespace
}  // namespace halvex
