/*
 * Checks a process snapshot against real children whose names and process ids the tests know. Each
 * child is a copy of a sleeping program under a chosen name, started through the shell call that
 * hands back a process handle. The tests look its pid up in a snapshot, and waiting on the handle
 * is the last step of a child's life. Where /proc exists, a second test covers a child that has
 * ended but has not been waited for.
 */
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/process_info.h"
#include "platform/path.h"
#include "platform/process_snapshot.h"
#include "platform/shell_execute.h"
#include "tests/support/test_support.h"

namespace halvex {
namespace {

namespace fs = std::filesystem;

// Takes a fresh snapshot on each call, so the answer reflects the moment of asking; no value means
// the pid is not listed.
std::optional<WString> NameInSnapshot(uint32_t pid) {
    for (const ProcessEntry& entry : SnapshotProcesses())
        if (entry.processId == pid) return entry.exeFile;
    return std::nullopt;
}

#ifdef _WIN32
// The stand-in program beside the test binary sleeps under any name not its own.
const fs::path kSleepProgram = fs::path(GetModuleFileName(32768)).parent_path() / "halvex_stand_in.exe";
constexpr char16_t kOwnName[] = u"platform_exec_tests.exe";
uint32_t OwnProcessId() { return ::GetCurrentProcessId(); }
void EndProcess(ProcessHandle& process) {
    const HANDLE handle = ::OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(process.pid()));
    ASSERT_NE(nullptr, handle);
    ::TerminateProcess(handle, 1);
    ::CloseHandle(handle);
}
#else
const fs::path kSleepProgram = "/bin/sleep";
constexpr char16_t kOwnName[] = u"platform_exec_tests";
uint32_t OwnProcessId() { return static_cast<uint32_t>(getpid()); }
void EndProcess(ProcessHandle& process) { kill(process.pid(), SIGKILL); }
#endif

// Starts a copy of the sleep program under another name.
ProcessHandle StartCopyOfSleep(const fs::path& folder, const std::string& name, const char16_t* seconds) {
    fs::create_directories(folder);
    // Without an overwrite option the copy throws if the target exists, so a name can be used once
    // per folder.
    fs::copy_file(kSleepProgram, folder / name);
    ShellExecuteInfo info;
    // Keeps the handle in info.process, which the callers need for the pid and the wait.
    info.mask = kSeeMaskNoCloseProcess;
    info.file = WindowsPathOf(folder / name);
    info.parameters = seconds;
    EXPECT_TRUE(ShellExecuteExW(info)) << info.instApp;
    return std::move(info.process);
}

#ifndef _WIN32
char ProcessState(int pid) {
    std::string stat = test::ReadFile("/proc/" + std::to_string(pid) + "/stat");
    // The command name stands in parentheses and may itself contain one, so the last is sought: in
    // "12 (a) b) Z" it is at 8 and the state at 10.
    std::size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}
#endif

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
    EXPECT_EQ(kOwnName, nameOf(static_cast<int>(OwnProcessId())));

    for (ProcessHandle* process : {&word, &browser}) {
        const int pid = process->pid();
        EndProcess(*process);
        // A killed child can stay listed until it is reaped, so the wait must come before the
        // lookup.
        EXPECT_EQ(kWaitObject0, process->Wait(kInfinite));
        EXPECT_FALSE(NameInSnapshot(static_cast<uint32_t>(pid)).has_value());
    }
}

#ifndef _WIN32
TEST(SnapshotProcesses, ProcessWithoutExecutableLinkIsNamedByItsCommand) {
    test::TempDir dir;
    // A process that has ended but is not reaped yet has no executable link any more.
    ProcessHandle ended = StartCopyOfSleep(dir.path(), "SOGOUEXPLORER.EXE", u"0");
    ASSERT_TRUE(ended.valid());
    // Polls the state instead of calling Wait, which would reap the child and remove its entry.
    ASSERT_TRUE(test::WaitUntil([&] { return ProcessState(ended.pid()) == 'Z'; }));
    // The name has 17 characters; the first 15 remain, which cuts off the final "XE".
    EXPECT_EQ(WString(u"SOGOUEXPLORER.E"), NameInSnapshot(static_cast<uint32_t>(ended.pid())));
    EXPECT_EQ(kWaitObject0, ended.Wait(kInfinite));
}
#endif

}  // namespace
}  // namespace halvex
