// ShellExecuteW and ShellExecuteExW: starting a program with a parameter text, and
// waiting for a started process (WaitForSingleObject, GetExitCodeProcess, CloseHandle).
// A program is never started through a shell: no text of the parameters can change
// what is run.
//
// On Windows these are the system's calls: the parameter text reaches the program's
// command line as it is, and "regsvr32.exe" is the system's own. (A batch file would be
// run by the command interpreter, which reads the text; the callers start only programs
// with a verified signature, which a batch file cannot carry.) A program given as an
// open file (`image`) is started by the path it was opened at: the open file denies
// writing and deleting to everyone else (platform/code_file.h), so that path names the
// checked bytes until the file is closed.
//
// On Linux a program is started with posix_spawn: the parameter text is split by the
// Windows command-line rules (SplitCommandLine) and every piece reaches the program as
// one argument. The program and the working folder are Windows paths (mapped with
// ToPosixPath); a bare file name is looked up on PATH. "regsvr32.exe" (bare, or in the
// system folder) is the program named by HALVEX_REGSVR32, by default "regsvr32.exe"
// looked up on PATH. The verb ("open", "runas", which here runs as the current user) and
// the show state are accepted and not used. The started program inherits the
// environment and the standard streams, and no other open file. A program given as an
// open file (`image`) is started from that file, not from its path: it is executed as
// /proc/self/fd/3 with the file as its descriptor 3 (so a script's interpreter can read
// it); it gets its path as its first argument, and a script sees "/proc/self/fd/3" as
// its own name.
#pragma once

#include <cstdint>

#include "platform/code_file.h"
#include "platform/text.h"

namespace halvex {

inline constexpr int kSwHide = 0;  // SW_HIDE
inline constexpr int kSwShow = 5;  // SW_SHOW

inline constexpr uint32_t kSeeMaskNoCloseProcess = 0x40;  // SEE_MASK_NOCLOSEPROCESS
inline constexpr uint32_t kSeeMaskFlagNoUi = 0x400;       // SEE_MASK_FLAG_NO_UI

// Results of ShellExecuteW: greater than 32 when started, else one of these.
inline constexpr int kShellExecuteStarted = 42;
inline constexpr int kSeErrFileNotFound = 2;     // SE_ERR_FNF
inline constexpr int kSeErrPathNotFound = 3;     // SE_ERR_PNF (also: working folder missing)
inline constexpr int kSeErrAccessDenied = 5;     // SE_ERR_ACCESSDENIED (not executable)
inline constexpr int kSeErrOutOfMemory = 8;      // SE_ERR_OOM
inline constexpr int kErrorBadFormat = 11;       // ERROR_BAD_FORMAT (not a program of this system)
inline constexpr int kSeErrShare = 26;           // SE_ERR_SHARE (the file is being written)
inline constexpr int kSeErrNoAssociation = 31;   // SE_ERR_NOASSOC (any other failure)

inline constexpr uint32_t kInfinite = 0xFFFFFFFF;    // INFINITE
inline constexpr uint32_t kWaitObject0 = 0;          // WAIT_OBJECT_0
inline constexpr uint32_t kWaitTimeout = 0x102;      // WAIT_TIMEOUT
inline constexpr uint32_t kWaitFailed = 0xFFFFFFFF;  // WAIT_FAILED
inline constexpr uint32_t kStillActive = 259;        // STILL_ACTIVE

// True for the exit codes by which a setup program reports success: 0, and the Windows
// installer's ERROR_SUCCESS_REBOOT_INITIATED (1641) and ERROR_SUCCESS_REBOOT_REQUIRED
// (3010). A POSIX exit status keeps only the low 8 bits of a code, so on Linux 105 and
// 194 stand for those two (no signal gives either); Windows compares the full codes.
bool IsSetupSuccessCode(uint32_t exitCode);
// True for the two of them that ask for a restart of the machine (1641 and 3010).
bool IsSetupRestartCode(uint32_t exitCode);

// The handle of a started process (a process HANDLE on Windows, a pid on Linux). Closing
// it (or destroying it) without having waited for the end leaves the process running; on
// Linux it is then reaped in the background, so no zombie stays.
class ProcessHandle {
public:
    ProcessHandle() = default;
#ifdef _WIN32
    explicit ProcessHandle(void* handle) : handle_(handle) {}
#else
    explicit ProcessHandle(int pid) : pid_(pid) {}
#endif
    ~ProcessHandle() { Close(); }
    ProcessHandle(ProcessHandle&& other) noexcept;
    ProcessHandle& operator=(ProcessHandle&& other) noexcept;
    ProcessHandle(const ProcessHandle&) = delete;
    ProcessHandle& operator=(const ProcessHandle&) = delete;

#ifdef _WIN32
    bool valid() const { return handle_ != nullptr; }
    // The process id (GetProcessId).
    int pid() const;
#else
    bool valid() const { return pid_ > 0; }
    int pid() const { return pid_; }
#endif

    // kWaitObject0 once the process has ended, kWaitTimeout after `milliseconds`
    // (kInfinite: no limit), kWaitFailed without a process.
    uint32_t Wait(uint32_t milliseconds);
    // The exit code of an ended process (on Linux its exit status, or 128 + the signal
    // number when a signal ended it), kStillActive while it runs. False without a process.
    bool ExitCode(uint32_t& code);
    void Close();

private:
#ifdef _WIN32
    void* handle_ = nullptr;  // HANDLE
#else
    bool Reap(bool block);

    int pid_ = -1;
    bool ended_ = false;
    uint32_t exitCode_ = 0;
#endif
};

// SHELLEXECUTEINFOW, without the owner window (always none).
struct ShellExecuteInfo {
    uint32_t mask = 0;  // kSeeMaskNoCloseProcess: `process` receives the process handle
    WString verb;
    WString file;
    WString parameters;
    WString directory;  // empty: the current folder
    int show = kSwShow;
    const CodeFile* image = nullptr;  // when set: the open file of `file`, started instead of its path
    int instApp = 0;          // out: greater than 32 when started, else the error
    ProcessHandle process;    // out
};

// ShellExecuteExW: true when the program was started.
bool ShellExecuteExW(ShellExecuteInfo& info);

// ShellExecuteW: starts the program and does not wait; greater than 32 when started.
int ShellExecuteW(WStringView verb, WStringView file, WStringView parameters, WStringView directory, int show);

inline uint32_t WaitForSingleObject(ProcessHandle& process, uint32_t milliseconds) {
    return process.Wait(milliseconds);
}
inline bool GetExitCodeProcess(ProcessHandle& process, uint32_t& exitCode) { return process.ExitCode(exitCode); }
inline void CloseHandle(ProcessHandle& process) { process.Close(); }

}  // namespace halvex
