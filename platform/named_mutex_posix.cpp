#include "platform/named_mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/settings.h"

namespace halvex {

NamedMutexResult CreateNamedMutex(std::string_view name) {
    std::string path;
    if (auto runtime = settings::Get("XDG_RUNTIME_DIR"))
        path = *runtime + "/" + std::string(name) + ".lock";
    else
        path = "/tmp/" + std::string(name) + "-" + std::to_string(getuid());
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
