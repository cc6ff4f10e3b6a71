#include "platform/shell_execute.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/win_text.h"

namespace halvex {
namespace {

constexpr uint32_t kErrorSuccessRebootInitiated = 1641;
constexpr uint32_t kErrorSuccessRebootRequired = 3010;

// The ShellExecute result of a failed start, from the system's error: the numbers differ
// between the two calls and between systems, so the error decides, not hInstApp.
int ShellErrorOf(DWORD error, HINSTANCE instApp) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND: return kSeErrFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME: return kSeErrPathNotFound;
    case ERROR_ACCESS_DENIED: return kSeErrAccessDenied;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return kSeErrOutOfMemory;
    case ERROR_BAD_FORMAT:
    case ERROR_BAD_EXE_FORMAT:
    case ERROR_EXE_MACHINE_TYPE_MISMATCH: return kErrorBadFormat;
    case ERROR_SHARING_VIOLATION: return kSeErrShare;
    default: break;
    }
    const auto code = reinterpret_cast<INT_PTR>(instApp);
    return code > 0 && code <= 32 ? static_cast<int>(code) : kSeErrNoAssociation;
}

bool IsFolder(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

bool IsSetupSuccessCode(uint32_t exitCode) { return exitCode == 0 || IsSetupRestartCode(exitCode); }

bool IsSetupRestartCode(uint32_t exitCode) {
    return exitCode == kErrorSuccessRebootInitiated || exitCode == kErrorSuccessRebootRequired;
}

ProcessHandle::ProcessHandle(ProcessHandle&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }

ProcessHandle& ProcessHandle::operator=(ProcessHandle&& other) noexcept {
    if (this != &other) {
        Close();
        handle_ = other.handle_;
        other.handle_ = nullptr;
    }
    return *this;
}

int ProcessHandle::pid() const { return valid() ? static_cast<int>(::GetProcessId(handle_)) : -1; }

uint32_t ProcessHandle::Wait(uint32_t milliseconds) {
    if (!valid()) return kWaitFailed;
    return ::WaitForSingleObject(handle_, milliseconds);
}

bool ProcessHandle::ExitCode(uint32_t& code) {
    if (!valid()) return false;
    DWORD exitCode = 0;
    if (!::GetExitCodeProcess(handle_, &exitCode)) return false;
    code = exitCode;
    return true;
}

void ProcessHandle::Close() {
    if (!valid()) return;
    ::CloseHandle(handle_);
    handle_ = nullptr;
}

bool ShellExecuteExW(ShellExecuteInfo& info) {
    info.process.Close();
    // An open program file is started by the path it was checked at, which it holds.
    WStringView file = info.file;
    if (info.image != nullptr) {
        if (!info.image->valid()) {
            info.instApp = kSeErrFileNotFound;
            return false;
        }
        file = info.image->path();
    }
    if (file.empty()) {
        info.instApp = kSeErrFileNotFound;
        return false;
    }
    const std::wstring wideFile = ToWide(file);
    const std::wstring verb = ToWide(info.verb);
    const std::wstring parameters = ToWide(info.parameters);
    const std::wstring directory = ToWide(info.directory);
    // Windows would start the program in the current folder instead of a missing one;
    // and a program in a folder that is not there is "path not found" on every system.
    const std::size_t folderEnd = wideFile.rfind(L'\\');
    if ((!directory.empty() && !IsFolder(directory)) ||
        (folderEnd != std::wstring::npos && !IsFolder(wideFile.substr(0, folderEnd)))) {
        info.instApp = kSeErrPathNotFound;
        return false;
    }

    SHELLEXECUTEINFOW call{};
    call.cbSize = sizeof call;
    // The call finishes its work before it returns (the caller's thread may end or block
    // next), and the handle is always asked for, so every start can be waited for.
    call.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC;
    if (info.mask & kSeeMaskFlagNoUi) call.fMask |= SEE_MASK_FLAG_NO_UI;
    call.lpVerb = verb.empty() ? nullptr : verb.c_str();
    call.lpFile = wideFile.c_str();
    call.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
    call.lpDirectory = directory.empty() ? nullptr : directory.c_str();
    call.nShow = info.show;
    if (!::ShellExecuteExW(&call)) {
        info.instApp = ShellErrorOf(::GetLastError(), call.hInstApp);
        return false;
    }
    info.instApp = kShellExecuteStarted;
    ProcessHandle process(call.hProcess);
    if (info.mask & kSeeMaskNoCloseProcess) info.process = std::move(process);
    return true;
}

}  // namespace halvex
