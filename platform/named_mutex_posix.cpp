#include "platform/named_mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

namespace halvex {
namespace {

// A folder of this user alone: a real folder (not a link), owned by the user, mode 0700.
bool IsPrivateFolder(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
           (info.st_mode & 07777) == 0700;
}

}  // namespace

std::optional<std::string> LockFolder() {
    const std::string uid = std::to_string(geteuid());
    const std::string runtime = "/run/user/" + uid;
    if (IsPrivateFolder(runtime)) return runtime;
    const std::string fallback = "/tmp/halvex-" + uid;
    if (mkdir(fallback.c_str(), 0700) == 0) chmod(fallback.c_str(), 0700);  // whatever the umask
    if (IsPrivateFolder(fallback)) return fallback;
    return std::nullopt;
}

NamedMutexResult CreateNamedMutex(std::string_view name) {
    const std::optional<std::string> folder = LockFolder();
    if (!folder) return NamedMutexResult::Failed;
    const std::string path = *folder + "/" + std::string(name) + ".lock";
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return NamedMutexResult::Failed;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        close(fd);
        return error == EWOULDBLOCK ? NamedMutexResult::AlreadyExists : NamedMutexResult::Failed;
    }
    // The descriptor stays open on purpose: the lock is held until the process ends.
    return NamedMutexResult::Created;
}

}  // namespace halvex
