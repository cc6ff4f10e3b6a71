/*
 * Gives the tests their Windows helpers through the Win32 API: temporary folders, environment
 * variables, a private registry, access rights, links, process checks and a named pipe to block a
 * reader on. The private registry is shared through a counter: the first object makes the keys and
 * redirects the roots, and the last one to end points them back and deletes the keys. What Windows
 * cannot offer, such as a tmpfs, is reported as not available so that tests can skip.
 */
#include "tests/support/test_support.h"

#include <windows.h>
#include <aclapi.h>
#include <tlhelp32.h>

#include <cstdlib>
#include <random>
#include <stdexcept>

namespace halvex::test {

TempDir::TempDir() {
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate = base / ("halvex-test-" + std::to_string(random()));
        std::error_code ec;
        // create_directory returns true only when it made the folder itself, so a name already
        // taken leads to another random number, up to 100 times.
        if (std::filesystem::create_directory(candidate, ec)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder");
}

// _putenv_s changes both the C runtime's copy, which getenv reads, and the process's.
ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) {
        had_ = true;
        old_ = old;
    }
    _putenv_s(name, value.c_str());
}

// An empty value makes _putenv_s remove the variable, which is how one that was not set before
// goes away again.
ScopedEnv::~ScopedEnv() { _putenv_s(name_.c_str(), had_ ? old_.c_str() : ""); }

ScopedTmpfs::ScopedTmpfs(const std::filesystem::path& folder, std::uint64_t) : folder_(folder) {
    // mounted_ keeps its false, so a test that asks for a small disk skips with this reason.
    reason_ = "a small disk of its own needs a mount, which the Windows form cannot make";
}

ScopedTmpfs::~ScopedTmpfs() = default;

std::uint64_t ScopedTmpfs::used() const { return 0; }

namespace {

// Makes `path\SOFTWARE` below HKEY_CURRENT_USER; false when it cannot.
bool MakeRootKey(const std::wstring& path) {
    HKEY key = nullptr;
    // RegCreateKeyExW also makes the missing keys on the way, so one call builds the whole path
    // down to SOFTWARE.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, (path + L"\\SOFTWARE").c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// WinVerifyTrust finds its trust providers below HKEY_LOCAL_MACHINE, so without this key
// in the private machine's registry no code signature verifies in the test process.
bool CopyCryptographyKey(const std::wstring& machineKey) {
    constexpr wchar_t kName[] = L"SOFTWARE\\Microsoft\\Cryptography";
    HKEY source = nullptr;
    // The source is read through HKEY_LOCAL_MACHINE, so this has to run before that root is
    // overridden; afterwards the name would lead into the private registry.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kName, 0, KEY_READ, &source) != ERROR_SUCCESS) return false;
    HKEY target = nullptr;
    LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, (machineKey + L"\\" + kName).c_str(), 0, nullptr,
                                     REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &target, nullptr);
    if (status == ERROR_SUCCESS) {
        status = RegCopyTreeW(source, nullptr, target);
        RegCloseKey(target);
    }
    RegCloseKey(source);
    return status == ERROR_SUCCESS;
}

// Points `root` at the key `path`, which is looked up below HKEY_CURRENT_USER as it stands at the
// time of the call.
bool Override(HKEY root, const std::wstring& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return false;
    const bool overridden = RegOverridePredefKey(root, key) == ERROR_SUCCESS;
    RegCloseKey(key);  // the override holds a copy of the handle
    return overridden;
}

// Settings made inside other settings share the outer registry, so the inner one's end
// does not point the roots back at the shared registry while the outer still runs.
int g_privateRegistries = 0;

}  // namespace

PrivateRegistry::PrivateRegistry(MachineKeys keys) {
    // Only the first object gets past this line. A nested one keeps an empty base_, and its `keys`
    // argument has no effect.
    if (g_privateRegistries++ > 0) return;
    std::random_device random;
    base_ = L"Software\\HalvexTests\\" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(random());
    const std::wstring machineKey = base_ + L"\\machine";
    const std::wstring userKey = base_ + L"\\user";
    // The order matters: each step finds its keys below the real HKEY_CURRENT_USER, so that root
    // is overridden last. The Cryptography key is copied while HKEY_LOCAL_MACHINE still shows the
    // machine's own.
    if (!MakeRootKey(machineKey) || !MakeRootKey(userKey) ||
        (keys == MachineKeys::Cryptography && !CopyCryptographyKey(machineKey)) ||
        !Override(HKEY_LOCAL_MACHINE, machineKey) ||
        !Override(HKEY_CURRENT_USER, userKey)) {
        // The destructor does not run after a throwing constructor, so the count is taken back
        // here; otherwise the next object would believe a registry exists.
        --g_privateRegistries;
        throw std::runtime_error("cannot make a private registry");
    }
}

// Objects must end in the reverse order of their making, because only the first one holds the
// base_ that is deleted here.
PrivateRegistry::~PrivateRegistry() {
    if (--g_privateRegistries > 0) return;
    // Both roots go back before the deletion: base_ is a path below the real HKEY_CURRENT_USER and
    // would not be found through the override.
    RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    RegDeleteTreeW(HKEY_CURRENT_USER, base_.c_str());
}

bool ChildProcessRunning() {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return false;
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless dwSize is set beforehand.
    entry.dwSize = sizeof entry;
    bool running = false;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && !running; more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ParentProcessID != GetCurrentProcessId()) continue;
        // Wine's desktop process, started by the first process of a prefix that needs a
        // desktop and kept for the prefix's life, is no program the test started.
        if (_wcsicmp(entry.szExeFile, L"explorer.exe") == 0) continue;
        // A process that has ended may still be listed while a handle to it is open.
        const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, entry.th32ProcessID);
        // A process that cannot be opened counts as not running.
        if (process == nullptr) continue;
        // A process handle becomes signalled when the process ends, so a wait of zero milliseconds
        // that times out means it still runs.
        running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
        CloseHandle(process);
    }
    CloseHandle(snapshot);
    return running;
}

bool RunningUnderWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    // Wine's ntdll exports wine_get_version and that of real Windows does not.
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::filesystem::path ProgramFolder() {
    std::wstring buffer(32768, L'\0');
    // The call returns the number of characters written without the terminator, and the buffer is
    // cut to that length.
    buffer.resize(GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size())));
    return std::filesystem::path(buffer).parent_path();
}

// The C++ library of mingw-w64 makes no symbolic links; the system call does. Wine 8
// reports success and makes nothing, so the link counts only once it is there.
bool MakeFolderLink(const std::filesystem::path& target, const std::filesystem::path& link) {
    constexpr DWORD kAllowUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
    // A Windows that does not know the unprivileged flag refuses the call because of it, so a
    // second try goes without.
    if (!CreateSymbolicLinkW(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY | kAllowUnprivileged))
        CreateSymbolicLinkW(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY);
    // The attributes are those of the link itself and not of its target, so the reparse point bit
    // shows that a link was made.
    const DWORD attributes = GetFileAttributesW(link.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Reads the present access list, merges one entry into it and writes the result back. `old` points
// into `descriptor`, so the descriptor is freed only after the merge, and `old` is not freed on
// its own.
bool GrantEveryoneChange(const std::filesystem::path& path) {
    PACL old = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &old,
                              nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    wchar_t everyone[] = L"EVERYONE";
    EXPLICIT_ACCESSW access{};
    access.grfAccessPermissions = FILE_GENERIC_WRITE | DELETE;
    access.grfAccessMode = GRANT_ACCESS;
    access.Trustee.TrusteeForm = TRUSTEE_IS_NAME;
    access.Trustee.ptstrName = everyone;
    PACL changed = nullptr;
    bool done = SetEntriesInAclW(1, &access, old, &changed) == ERROR_SUCCESS &&
                SetNamedSecurityInfoW(const_cast<wchar_t*>(path.c_str()), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                      nullptr, nullptr, changed, nullptr) == ERROR_SUCCESS;
    LocalFree(changed);
    LocalFree(descriptor);
    return done;
}

// Pipes live in their own namespace, so the folder is not used. Process number and counter keep
// names apart between test processes and within one.
BlockingSource::BlockingSource(const std::filesystem::path&) {
    static int count = 0;
    const std::string name = "\\\\.\\pipe\\halvex-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(++count);
    // The overlapped mode lets WaitForReader give up after its timeout; a plain ConnectNamedPipe
    // would block until a reader came.
    HANDLE pipe = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_OUTBOUND | FILE_FLAG_OVERLAPPED, PIPE_TYPE_BYTE | PIPE_WAIT,
                                   1, 65536, 65536, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) return;
    pipe_ = pipe;
    path_ = name;
}

BlockingSource::~BlockingSource() {
    if (pipe_ != nullptr) CloseHandle(pipe_);
}

bool BlockingSource::WaitForReader() {
    if (pipe_ == nullptr) return false;
    OVERLAPPED connecting{};
    connecting.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (connecting.hEvent == nullptr) return false;
    // A reader that opened the pipe before this call is reported as ERROR_PIPE_CONNECTED, which is
    // success; ERROR_IO_PENDING means none has come yet.
    bool connected = ConnectNamedPipe(pipe_, &connecting) != 0 || GetLastError() == ERROR_PIPE_CONNECTED;
    if (!connected && GetLastError() == ERROR_IO_PENDING) {
        DWORD unused = 0;
        connected = WaitForSingleObject(connecting.hEvent, 10000) == WAIT_OBJECT_0 &&
                    GetOverlappedResult(pipe_, &connecting, &unused, FALSE);
        if (!connected) {
            // `connecting` lives on the stack and the system may write to it until the request is
            // finished, so the cancelled request is waited for before the function returns.
            CancelIo(pipe_);
            GetOverlappedResult(pipe_, &connecting, &unused, TRUE);
        }
    }
    CloseHandle(connecting.hEvent);
    return connected;
}

bool KillProcess(int pid) {
    HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr) return false;
    const bool killed = TerminateProcess(process, 1) != 0;
    CloseHandle(process);
    return killed;
}

}  // namespace halvex::test
