#include "tests/support/private_machine.h"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace halvex::test {
namespace {

bool WriteProcFile(const char* path, const std::string& text) {
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return ok;
}

bool Failed(std::string& why, const char* what) {
    why = std::string(what) + ": " + std::strerror(errno);
    return false;
}

// The user namespace comes first: for a user without root it is what allows the others.
// Inside, the user keeps its own ids. The caller stays in the machine's mounts (it removes
// the machine's /tmp at the end); its children get the new process namespace.
bool UnshareUserAndProcesses(std::string& why) {
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    int flags = CLONE_NEWPID;
    if (uid != 0) flags |= CLONE_NEWUSER;
    if (unshare(flags) != 0) return Failed(why, "unshare");
    if (uid != 0) {
        WriteProcFile("/proc/self/setgroups", "deny");
        if (!WriteProcFile("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
            !WriteProcFile("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1"))
            return Failed(why, "uid_map");
    }
    return true;
}

bool BringUpLoopback(std::string& why) {
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) return Failed(why, "socket");
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ioctl(s, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_RUNNING);
    ok = ok && ioctl(s, SIOCSIFFLAGS, &request) == 0;
    close(s);
    return ok || Failed(why, "loopback up");
}

constexpr const char* kXkbFolder = "/var/lib/xkb";

// Run by the first process of the new process namespace, in mount and network namespaces
// of its own, whose /proc it mounts. `tmp` is the folder of the real /tmp that becomes the
// machine's /tmp.
bool MountPrivateFolders(const std::string& tmp, std::string& why) {
    if (unshare(CLONE_NEWNS | CLONE_NEWNET) != 0) return Failed(why, "unshare");
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return Failed(why, "mount --make-rprivate /");
    if (mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) return Failed(why, "mount /proc");
    if (mount("tmpfs", "/run", "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0) return Failed(why, "mount /run");
    const std::string user = "/run/user/" + std::to_string(geteuid());
    if (mkdir("/run/user", 0755) != 0 || mkdir(user.c_str(), 0700) != 0 || chmod(user.c_str(), 0700) != 0)
        return Failed(why, "mkdir /run/user");
    if (mount(tmp.c_str(), "/tmp", nullptr, MS_BIND, nullptr) != 0) return Failed(why, "mount --bind /tmp");
    // Every private machine's first X server is display :0, and an X server run by root
    // compiles its keymap into /var/lib/xkb under the display's number: one such folder
    // for all of them would let two servers write the same file at once.
    struct stat xkb {};
    if (stat(kXkbFolder, &xkb) == 0 && S_ISDIR(xkb.st_mode) &&
        mount("tmpfs", kXkbFolder, "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0)
        return Failed(why, "mount /var/lib/xkb");
    // A temporary folder named by the environment inside /tmp must still be there.
    if (const char* named = std::getenv("TMPDIR"); named && std::strncmp(named, "/tmp/", 5) == 0) {
        std::error_code error;
        std::filesystem::create_directories(named, error);
    }
    return BringUpLoopback(why);
}

volatile sig_atomic_t waitedChild = 0;

void ForwardSignal(int signal) {
    if (waitedChild > 0) kill(waitedChild, signal);
}

// Waits for `child` (and, as the namespace's first process, reaps every orphan) and ends
// with its status. A stop asked of this process (ctest's time-out, Ctrl-C) goes on to
// the child. The outermost process then removes the machine's /tmp after a run that
// passed, and keeps it, saying where, after one that failed: what a failed test left
// there (an end-to-end case's screenshot and folders) is the evidence.
[[noreturn]] void EndWith(pid_t child, bool reapOrphans, const std::string& tmp = std::string()) {
    waitedChild = child;
    struct sigaction action {};
    action.sa_handler = ForwardSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) sigaction(signal, &action, nullptr);
    while (true) {
        int status = 0;
        const pid_t got = waitpid(reapOrphans ? -1 : child, &status, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            _exit(127);
        }
        if (got != child) continue;
        // The first process of a namespace cannot die of a signal it sends itself: the
        // signal becomes the shell's exit status for it.
        const int code = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
        if (!tmp.empty()) {
            std::error_code error;
            if (code == 0) std::filesystem::remove_all(tmp, error);
            else std::fprintf(stderr, "note: the private machine's /tmp is kept in %s\n", tmp.c_str());
        }
        _exit(code);
    }
}

}  // namespace

bool EnterPrivateMachine(std::string& why) {
    // The machine's /tmp is a new folder of the real one, so that what a failed test
    // leaves there can still be looked at.
    std::string tmp = "/tmp/halvex-machine-XXXXXX";
    if (!mkdtemp(tmp.data())) return Failed(why, "mkdtemp");
    if (!UnshareUserAndProcesses(why)) {
        rmdir(tmp.c_str());
        return false;
    }

    // The first child is process 1 of the new namespace: it mounts the folders, then
    // starts the process that goes on and reaps until that one ends.
    const pid_t first = fork();
    if (first < 0) return Failed(why, "fork");
    if (first > 0) EndWith(first, false, tmp);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const bool mounted = chmod(tmp.c_str(), 01777) == 0 && MountPrivateFolders(tmp, why);

    const pid_t test = fork();
    if (test < 0) _exit(127);
    if (test > 0) EndWith(test, true);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (mounted) setenv(kPrivateMachineVariable, "1", 1);
    return mounted;
}

}  // namespace halvex::test
