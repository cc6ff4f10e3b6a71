#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/path.h"
#include "platform/process_snapshot.h"
#include "platform/shell_execute.h"
#include "tests/support/test_support.h"

namespace halvex {
namespace {

namespace fs = std::filesystem;

std::optional<WString> NameInSnapshot(uint32_t pid) {
    for (const ProcessEntry& entry : SnapshotProcesses())
        if (entry.processId == pid) return entry.exeFile;
    return std::nullopt;
}

// Starts a copy of the sleep program under another name.
ProcessHandle StartCopyOfSleep(const fs::path& folder, const std::string& name, const char16_t* seconds) {
    fs::create_directories(folder);
    fs::copy_file("/bin/sleep", folder / name);
    ShellExecuteInfo info;
    info.mask = kSeeMaskNoCloseProcess;
    info.file = FromPosixPath((folder / name).string());
    info.parameters = seconds;
    EXPECT_TRUE(ShellExecuteExW(info)) << info.instApp;
    return std::move(info.process);
}

char ProcessState(int pid) {
    std::string stat = test::ReadFile("/proc/" + std::to_string(pid) + "/stat");
    std::size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

TEST(SnapshotProcesses, NamesRunningProgramsByTheirExecutableFile) {
    test::TempDir dir;
    ProcessHandle word = StartCopyOfSleep(dir.path(), "WINWORD.EXE", u"30");
    // Longer than the 15 characters the kernel keeps as a process's command name.
    ProcessHandle browser = StartCopyOfSleep(dir.path() / "b", "SOGOUEXPLORER.EXE", u"30");
    ASSERT_TRUE(word.valid());
    ASSERT_TRUE(browser.valid());

    std::vector<ProcessEntry> snapshot = SnapshotProcesses();
    EXPECT_TRUE(std::is_sorted(snapshot.begin(), snapshot.end(),
                               [](const ProcessEntry& a, const ProcessEntry& b) { return a.processId < b.processId; }));
    auto nameOf = [&](int pid) -> WString {
        for (const ProcessEntry& entry : snapshot)
            if (entry.processId == static_cast<uint32_t>(pid)) return entry.exeFile;
        return u"(absent)";
    };
    EXPECT_EQ(u"WINWORD.EXE", nameOf(word.pid()));
    EXPECT_EQ(u"SOGOUEXPLORER.EXE", nameOf(browser.pid()));
    EXPECT_EQ(u"platform_exec_tests", nameOf(getpid()));

    for (ProcessHandle* process : {&word, &browser}) {
        const int pid = process->pid();
        kill(pid, SIGKILL);
        EXPECT_EQ(kWaitObject0, process->Wait(kInfinite));
        EXPECT_FALSE(NameInSnapshot(static_cast<uint32_t>(pid)).has_value());
    }
}

TEST(SnapshotProcesses, ProcessWithoutExecutableLinkIsNamedByItsCommand) {
    test::TempDir dir;
    // A process that has ended but is not reaped yet has no executable link any more.
    ProcessHandle ended = StartCopyOfSleep(dir.path(), "SOGOUEXPLORER.EXE", u"0");
    ASSERT_TRUE(ended.valid());
    ASSERT_TRUE(test::WaitUntil([&] { return ProcessState(ended.pid()) == 'Z'; }));
    EXPECT_EQ(WString(u"SOGOUEXPLORER.E"), NameInSnapshot(static_cast<uint32_t>(ended.pid())));
    EXPECT_EQ(kWaitObject0, ended.Wait(kInfinite));
}

}  // namespace
}  // namespace halvex
