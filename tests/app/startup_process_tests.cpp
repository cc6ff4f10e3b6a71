// The program itself, started as a real process.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/halvex_update_app.h"
#include "platform/named_mutex.h"
#include "platform/path.h"
#include "tests/app/app_test_support.h"
#include "tests/support/test_support.h"

namespace halvex {
namespace {

namespace fs = std::filesystem;

struct Outcome {
    int exitCode = -1;
    std::string output;  // standard output and standard error
};

// Runs the program without a display: its message boxes go to standard error and the
// main window cannot open, so it ends right after start-up. It starts in `folder`, or
// in the test's current folder.
Outcome RunProgram(const std::string& arguments, const fs::path& folder = fs::path()) {
    Outcome outcome;
    std::string command = std::string("env -u DISPLAY HALVEX_GUI=x11 '") + HALVEX_PROGRAM + "' " + arguments + " 2>&1";
    if (!folder.empty()) command = "cd '" + folder.string() + "' && " + command;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return outcome;
    std::array<char, 512> buffer;
    std::size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) outcome.output.append(buffer.data(), n);
    int status = pclose(pipe);
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

TEST(StartupProcess, SecondProcessEndsAtOnceWithoutMessageOrLog) {
    test::IsolatedSettings settings;
    const fs::path work = settings.root().path() / "work";

    // Without another copy: a wrong argument count gives the message.
    Outcome alone = RunProgram("one");
    EXPECT_NE(std::string::npos, alone.output.find("param error\xEF\xBC\x81")) << alone.output;

    // This test process holds the lock as a first copy would.
    ASSERT_EQ(NamedMutexResult::Created, CreateNamedMutex(CHalvexUpdateMutexName));
    Outcome second = RunProgram("one");
    EXPECT_EQ(0, second.exitCode);
    EXPECT_EQ("", second.output);
    Outcome secondOnline = RunProgram("http://127.0.0.1/ zh_CN '" + work.string() + "' ''");
    EXPECT_EQ("", secondOnline.output);
    EXPECT_FALSE(fs::exists(work / "log"));
}

TEST(StartupProcess, OnlineStartOpensTheRunLog) {
    test::IsolatedSettings settings;
    const fs::path work = settings.root().path() / "work";
    Outcome run = RunProgram("http://127.0.0.1/ zh_CN/x '" + work.string() + "' ''");
    EXPECT_EQ(0, run.exitCode);
    std::string log = test::ReadFile(work / "log" / "halvexupdate.log");
    EXPECT_EQ(3u, static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n')));
    EXPECT_EQ(std::string("[\0]\0:\0[\0", 8), log.substr(0, 8));
}

// A relative working folder is the one below the folder the program starts in, and the
// log there names it whole; without a working folder the program says so and writes no
// log anywhere.
TEST(StartupProcess, RelativeWorkingFolderIsTakenFromTheCurrentFolder) {
    test::IsolatedSettings settings;
    const fs::path run = settings.root().path() / "run";
    fs::create_directories(run);
    EXPECT_EQ(0, RunProgram("http://127.0.0.1/ zh_CN/x work ''", run).exitCode);
    const WString log = test::LogText(run / "work" / "log" / "halvexupdate.log");
    EXPECT_TRUE(Contains(log, u"working folder(work) resolved to " + FromPosixPath((run / "work").string()) + u"\n"))
        << Utf16ToUtf8(log);

    const Outcome none = RunProgram("http://127.0.0.1/ zh_CN/x '' ''", run);
    EXPECT_NE(std::string::npos, none.output.find("no working folder\xEF\xBC\x81")) << none.output;
    EXPECT_EQ((std::vector<fs::path>{run / "work"}),
              std::vector<fs::path>(fs::directory_iterator(run), fs::directory_iterator()));
}

// The exit codes the program itself ends with when started with switches, and the
// usage; what it refuses reaches standard error.
TEST(StartupProcess, SwitchesEndWithTheirExitCodes) {
    test::IsolatedSettings settings;
    const std::string work = (settings.root().path() / "work").string();
    const std::string arguments = " http://127.0.0.1/ zh_CN/x '" + work + "' ''";
    const struct {
        std::string line;
        int exitCode;
        const char* output;
    } cases[] = {
        {"/?", 0, "exit codes:\n      0  done\n     10  done, restart needed\n"},
        {"--help", 0, "/plugins KEY,KEY..."},
        {"/quiet /bogus" + arguments, 2, "unknown switch /bogus"},
        {"/quiet /root relative" + arguments, 2, "/root needs an absolute folder: relative"},
        {"/quiet /log '" + settings.root().path().string() + "'" + arguments, 1, "log file cannot be written"},
        {"/QUIET /root /tmp/nul" + arguments, 2, "/root names a device"},
    };
    for (const auto& c : cases) {
        const Outcome outcome = RunProgram(c.line);
        EXPECT_EQ(c.exitCode, outcome.exitCode) << c.line;
        EXPECT_NE(std::string::npos, outcome.output.find(c.output)) << c.line << "\n" << outcome.output;
    }
    EXPECT_FALSE(fs::exists(work));

    // This test process holds the lock as a first copy would.
    ASSERT_EQ(NamedMutexResult::Created, CreateNamedMutex(CHalvexUpdateMutexName));
    const Outcome second = RunProgram("/quiet" + arguments);
    EXPECT_EQ(3, second.exitCode);
    EXPECT_NE(std::string::npos, second.output.find("another copy of the program runs")) << second.output;
    EXPECT_FALSE(fs::exists(work));
}

}  // namespace
}  // namespace halvex
