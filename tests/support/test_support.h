// Shared pieces of the tests: a temporary folder that removes itself, settings pointed
// into it, and small file helpers.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace halvex::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

// Sets an environment variable for the life of the object, then restores it.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    bool had_ = false;
    std::string old_;
};

// Makes `folder` the process's current folder for the life of the object, then goes back.
class ScopedCurrentFolder {
public:
    explicit ScopedCurrentFolder(const std::filesystem::path& folder);
    ~ScopedCurrentFolder();
    ScopedCurrentFolder(const ScopedCurrentFolder&) = delete;
    ScopedCurrentFolder& operator=(const ScopedCurrentFolder&) = delete;

private:
    std::filesystem::path saved_;
};

// What of the machine's keys a private registry keeps: none, or the cryptography key
// WinVerifyTrust finds its trust providers in and a certificate store its hash function
// (copied, for tests that check code signatures or trust a certificate; copying costs a
// Wine process about a tenth of a second).
enum class MachineKeys { None, Cryptography };

// A registry of the test's own for the life of the object. On Linux the registry stores
// are files that the settings point into the temporary folder, and this does nothing.
// On Windows HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER of this process are pointed
// (RegOverridePredefKey) at two fresh keys below HKEY_CURRENT_USER\Software\HalvexTests,
// each holding an "SOFTWARE" empty but for the machine keys asked for, and removed at the
// end: test processes running side by side share one registry. Settings made while
// others live share theirs.
class PrivateRegistry {
public:
    explicit PrivateRegistry(MachineKeys keys = MachineKeys::None);
    ~PrivateRegistry();
    PrivateRegistry(const PrivateRegistry&) = delete;
    PrivateRegistry& operator=(const PrivateRegistry&) = delete;
#ifdef _WIN32
private:
    std::wstring base_;
#endif
};

// Every HALVEX_ setting and the XDG folders pointed into one temporary folder, and a
// registry of the test's own.
class IsolatedSettings {
public:
    explicit IsolatedSettings(MachineKeys keys = MachineKeys::None);
    const TempDir& root() const { return root_; }
    std::filesystem::path driveC() const { return root_.path() / "drive_c"; }

private:
    TempDir root_;
    std::vector<std::unique_ptr<ScopedEnv>> env_;
    PrivateRegistry registry_;
};

// A small disk: a tmpfs of `bytes` mounted at `folder` (made when missing) for the life
// of the object. Mounting needs the administrator's rights; when it fails, mounted() is
// false and reason() says why, and the test skips.
class ScopedTmpfs {
public:
    ScopedTmpfs(const std::filesystem::path& folder, std::uint64_t bytes);
    ~ScopedTmpfs();
    ScopedTmpfs(const ScopedTmpfs&) = delete;
    ScopedTmpfs& operator=(const ScopedTmpfs&) = delete;
    bool mounted() const { return mounted_; }
    const std::string& reason() const { return reason_; }
    // Bytes in use on it.
    std::uint64_t used() const;

private:
    std::filesystem::path folder_;
    bool mounted_ = false;
    std::string reason_;
};

// Polls `condition` every few milliseconds until it holds or `timeout` has passed; true
// when it held. For what the program starts and deliberately does not wait for (the
// registration program, the web browser, a child left running): a loaded machine may
// take its time, so tests wait for the evidence instead of expecting it at once.
bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));

// True while a program this process started still runs (on Linux a child that has not
// ended; on Windows a process whose parent is this one and that has not ended, Wine's
// desktop process "explorer.exe" aside).
bool ChildProcessRunning();

// Waits until every program this process started has ended; false after `timeout`. The
// registration program is started and not waited for: once none runs, no registration
// is still to come.
bool WaitForChildProcesses(std::chrono::milliseconds timeout = std::chrono::seconds(10));

// True in the Windows form run under Wine: the few tests that need what only real Windows
// has skip there, saying so.
bool RunningUnderWine();

// The folder of the running test program, where the build puts what its tests read.
std::filesystem::path ProgramFolder();

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

// The bytes of the UTF-8 text `utf8` in UTF-16 after its byte-order mark, in either
// byte order.
std::string Utf16WithMark(const std::string& utf8, bool bigEndian);

// A symbolic link `link` to the folder `target` (CreateSymbolicLinkW on Windows, which
// may refuse a user without the right); false when the system makes none.
bool MakeFolderLink(const std::filesystem::path& target, const std::filesystem::path& link);

// A file to read from that gives bytes only when the test writes them, so a reader can be
// caught half-way: a FIFO on Linux, a named pipe on Windows. `path` is what the reader
// opens (a Windows path on Windows).
class BlockingSource {
public:
    explicit BlockingSource(const std::filesystem::path& folder);
    ~BlockingSource();
    BlockingSource(const BlockingSource&) = delete;
    BlockingSource& operator=(const BlockingSource&) = delete;
    const std::string& path() const { return path_; }
    // Waits until a reader has opened the source; false when it cannot be made or no
    // reader came within 10 s.
    bool WaitForReader();

private:
    std::string path_;
#ifdef _WIN32
    void* pipe_ = nullptr;
#else
    int writer_ = -1;
#endif
};

// Ends the process `pid` at once, as a user killing it would (SIGKILL, TerminateProcess).
bool KillProcess(int pid);

#ifdef _WIN32
// Grants everyone the right to change the file or folder at `path`, beside what its
// access list already allows; false when the system refuses.
bool GrantEveryoneChange(const std::filesystem::path& path);
#endif

}  // namespace halvex::test
