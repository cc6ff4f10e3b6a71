/*
 * Gives the tests their Linux helpers on top of plain system calls: temporary folders, environment
 * variables, a tmpfs, a FIFO source and process checks. Constructors take the resource and note
 * what the destructor needs to undo it, so an object that got nothing undoes nothing. Process
 * questions are answered from the text files below /proc.
 */
#include "tests/support/test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace halvex::test {

TempDir::TempDir() {
    // mkdtemp overwrites the six X in place, so the pattern must be a writable string, and
    // afterwards it holds the folder's real name.
    std::string pattern = (std::filesystem::temp_directory_path() / "halvex-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
    // The old value is copied before setenv, which may invalidate the pointer getenv gave. had_
    // tells an unset variable from an empty one.
    if (const char* old = std::getenv(name)) {
        had_ = true;
        old_ = old;
    }
    setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
    if (had_) setenv(name_.c_str(), old_.c_str(), 1);
    else unsetenv(name_.c_str());
}

ScopedTmpfs::ScopedTmpfs(const std::filesystem::path& folder, std::uint64_t bytes) : folder_(folder) {
    std::filesystem::create_directories(folder_);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        reason_ = "cannot mount a tmpfs at " + folder_.string() + ": " + std::strerror(errno);
        return;
    }
    mounted_ = true;
}

ScopedTmpfs::~ScopedTmpfs() {
    // MNT_DETACH takes the mount out of the tree at once, even while a file on it is still open.
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
}

std::uint64_t ScopedTmpfs::used() const {
    struct statvfs disk {};
    if (statvfs(folder_.c_str(), &disk) != 0) return 0;
    // Blocks are counted in units of f_frsize: 256 blocks with 250 free at 4096 bytes give 24576
    // bytes in use.
    return static_cast<std::uint64_t>(disk.f_blocks - disk.f_bfree) * disk.f_frsize;
}

PrivateRegistry::PrivateRegistry(MachineKeys) {}
PrivateRegistry::~PrivateRegistry() = default;

bool ChildProcessRunning() {
    const std::string self = std::to_string(getpid());
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        // "PID (NAME) STATE PPID ...": the name may hold blanks and parentheses.
        const std::string stat = ReadFile(entry.path() / "stat");
        // Searching from the end finds the parenthesis that closes the name: in "12 (a) b) S 7"
        // the fields read are "S" and "7".
        const std::size_t nameEnd = stat.rfind(')');
        if (nameEnd == std::string::npos) continue;
        std::istringstream fields(stat.substr(nameEnd + 1));
        std::string state;
        std::string parent;
        fields >> state >> parent;
        // An ended child that is not reaped yet is a zombie ("Z").
        if (parent == self && state != "Z" && state != "X") return true;
    }
    return false;
}

bool RunningUnderWine() { return false; }

std::filesystem::path ProgramFolder() { return std::filesystem::read_symlink("/proc/self/exe").parent_path(); }

bool MakeFolderLink(const std::filesystem::path& target, const std::filesystem::path& link) {
    std::error_code ec;
    std::filesystem::create_directory_symlink(target, link, ec);
    return !ec;
}

BlockingSource::BlockingSource(const std::filesystem::path& folder) : path_((folder / "blocking-source").string()) {
    std::filesystem::create_directories(folder);
    // An empty path marks a FIFO that could not be made, and WaitForReader then fails at once.
    if (mkfifo(path_.c_str(), 0600) != 0) path_.clear();
}

BlockingSource::~BlockingSource() {
    if (writer_ >= 0) close(writer_);
}

bool BlockingSource::WaitForReader() {
    // A FIFO opens for writing without waiting only once it has a reader.
    return !path_.empty() && WaitUntil([&] {
        // Until a reader is there the open fails and writer_ stays -1, so WaitUntil tries again.
        writer_ = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        return writer_ >= 0;
    });
}

// Zero and negative numbers address process groups or every process, so they are refused before
// kill sees them.
bool KillProcess(int pid) { return pid > 0 && kill(pid, SIGKILL) == 0; }

}  // namespace halvex::test
