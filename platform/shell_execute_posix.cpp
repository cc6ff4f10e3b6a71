#include "platform/shell_execute.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/command_line.h"
#include "platform/path.h"
#include "platform/system_info.h"
#include "platform/program_search.h"
#include "platform/settings.h"

extern char** environ;

namespace halvex {
namespace {

constexpr char16_t kRegsvr32[] = u"regsvr32.exe";
// An open program file is handed to the child as this descriptor and executed by it.
constexpr int kImageDescriptor = 3;
constexpr char kImagePath[] = "/proc/self/fd/3";
constexpr uint32_t kExitStatusMask = 0xFF;
constexpr uint32_t kErrorSuccessRebootInitiated = 1641;
constexpr uint32_t kErrorSuccessRebootRequired = 3010;

bool IsBareName(std::string_view path) { return path.find('/') == std::string_view::npos; }

bool EqualsIgnoringAsciiCase(WStringView a, WStringView b) { return ToUpperAscii(a) == ToUpperAscii(b); }

bool IsRegsvr32(WStringView file) {
    return EqualsIgnoringAsciiCase(file, kRegsvr32) ||
           EqualsIgnoringAsciiCase(file, SystemFolder() + u"\\" + kRegsvr32);
}

// The POSIX path of the program to start, or the ShellExecute error.
std::optional<std::string> ResolveProgram(WStringView file, int& error) {
    error = kSeErrFileNotFound;
    std::string program;
    if (IsRegsvr32(file)) program = settings::Get("HALVEX_REGSVR32").value_or(Utf16ToUtf8(kRegsvr32));
    else program = ToPosixPath(file);
    if (program.empty()) return std::nullopt;
    if (IsBareName(program)) return FindOnPath(program);
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(program, ec);
    if (ec) return std::nullopt;
    if (!std::filesystem::is_directory(absolute.parent_path(), ec)) {
        error = kSeErrPathNotFound;
        return std::nullopt;
    }
    return absolute.string();
}

int ShellErrorOf(int spawnError) {
    switch (spawnError) {
    case ENOENT: return kSeErrFileNotFound;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG: return kSeErrPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR: return kSeErrAccessDenied;
    case ENOMEM:
    case EAGAIN:
    case E2BIG: return kSeErrOutOfMemory;
    case ENOEXEC: return kErrorBadFormat;
    case ETXTBSY: return kSeErrShare;
    default: return kSeErrNoAssociation;
    }
}

// Starts `program` with its arguments in `folder` (empty: the current one); the pid, or
// the ShellExecute error. With an `image` descriptor (not -1) that open file is executed
// and `program` is only the name it gets as its first argument.
int Spawn(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder,
          int image, pid_t& pid) {
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0) return kSeErrOutOfMemory;
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return kSeErrOutOfMemory;
    }
    // A fresh signal state, and no open file of ours but the standard streams.
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    int rc = posix_spawnattr_setsigmask(&attributes, &none);
    if (rc == 0) rc = posix_spawnattr_setsigdefault(&attributes, &all);
    if (rc == 0) rc = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // The image goes to descriptor 3 from a copy above it: dup2 onto another number
    // leaves the child's descriptor open across the exec.
    int imageCopy = -1;
    if (rc == 0 && image >= 0) {
        imageCopy = fcntl(image, F_DUPFD_CLOEXEC, kImageDescriptor + 1);
        rc = imageCopy < 0 ? errno : posix_spawn_file_actions_adddup2(&actions, imageCopy, kImageDescriptor);
    }
    const int firstClosed = image >= 0 ? kImageDescriptor + 1 : 3;
    if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&actions, firstClosed);
    if (rc == 0 && !folder.empty()) rc = posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    const char* executed = image >= 0 ? kImagePath : program.c_str();
    if (rc == 0) rc = posix_spawn(&pid, executed, &actions, &attributes, argv.data(), environ);
    if (imageCopy >= 0) close(imageCopy);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? kShellExecuteStarted : ShellErrorOf(rc);
}

}  // namespace

bool IsSetupSuccessCode(uint32_t exitCode) { return exitCode == 0 || IsSetupRestartCode(exitCode); }

bool IsSetupRestartCode(uint32_t exitCode) {
    return exitCode == (kErrorSuccessRebootInitiated & kExitStatusMask) ||
           exitCode == (kErrorSuccessRebootRequired & kExitStatusMask);
}

ProcessHandle::ProcessHandle(ProcessHandle&& other) noexcept
    : pid_(other.pid_), ended_(other.ended_), exitCode_(other.exitCode_) {
    other.pid_ = -1;
}

ProcessHandle& ProcessHandle::operator=(ProcessHandle&& other) noexcept {
    if (this != &other) {
        Close();
        pid_ = other.pid_;
        ended_ = other.ended_;
        exitCode_ = other.exitCode_;
        other.pid_ = -1;
    }
    return *this;
}

bool ProcessHandle::Reap(bool block) {
    int status = 0;
    pid_t got;
    do {
        got = waitpid(pid_, &status, block ? 0 : WNOHANG);
    } while (got < 0 && errno == EINTR);
    if (got != pid_) return false;
    ended_ = true;
    if (WIFEXITED(status)) exitCode_ = static_cast<uint32_t>(WEXITSTATUS(status));
    else if (WIFSIGNALED(status)) exitCode_ = 128 + static_cast<uint32_t>(WTERMSIG(status));
    return true;
}

uint32_t ProcessHandle::Wait(uint32_t milliseconds) {
    if (!valid()) return kWaitFailed;
    if (ended_ || Reap(false)) return kWaitObject0;
    if (milliseconds == kInfinite) return Reap(true) ? kWaitObject0 : kWaitFailed;

    // A bounded wait: poll the process's descriptor, or check in small steps without one.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    uint32_t result = kWaitTimeout;
    while (true) {
        if (Reap(false)) {
            result = kWaitObject0;
            break;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        if (pidfd >= 0) {
            pollfd entry{pidfd, POLLIN, 0};
            poll(&entry, 1, static_cast<int>(left.count()));
        } else {
            std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(2)));
        }
    }
    if (pidfd >= 0) close(pidfd);
    return result;
}

bool ProcessHandle::ExitCode(uint32_t& code) {
    if (!valid()) return false;
    code = ended_ || Reap(false) ? exitCode_ : kStillActive;
    return true;
}

void ProcessHandle::Close() {
    if (!valid()) return;
    if (!ended_ && !Reap(false)) {
        pid_t pid = pid_;
        try {
            std::thread([pid] {
                while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
                }
            }).detach();
        } catch (...) {
            // Without a thread the ended process stays a zombie until we exit.
        }
    }
    pid_ = -1;
    ended_ = false;
    exitCode_ = 0;
}

bool ShellExecuteExW(ShellExecuteInfo& info) {
    info.process.Close();
    int error = kSeErrFileNotFound;
    std::optional<std::string> program;
    if (info.image != nullptr) {
        if (info.image->valid()) program = ToPosixPath(info.file);
    } else {
        program = ResolveProgram(info.file, error);
    }
    if (!program) {
        info.instApp = error;
        return false;
    }
    std::string folder;
    if (!info.directory.empty()) {
        folder = ToPosixPath(info.directory);
        std::error_code ec;
        if (!std::filesystem::is_directory(folder, ec)) {
            info.instApp = kSeErrPathNotFound;
            return false;
        }
    }
    std::vector<std::string> arguments;
    for (const WString& argument : SplitCommandLine(info.parameters)) arguments.push_back(Utf16ToUtf8(argument));

    pid_t pid = -1;
    info.instApp = Spawn(*program, arguments, folder, info.image != nullptr ? info.image->descriptor() : -1, pid);
    if (info.instApp <= 32) return false;
    ProcessHandle process(pid);
    if (info.mask & kSeeMaskNoCloseProcess) info.process = std::move(process);
    return true;
}

}  // namespace halvex
