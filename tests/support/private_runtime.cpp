// Gives the test process a mount namespace of its own with an empty tmpfs over /run, in
// which /run/user/UID is this user's private runtime folder. The program's lock folder
// does not depend on the environment, so without this every test that takes the
// single-instance lock, in-process or by starting the program, would share one lock with
// every other test run and every real copy of the program on the machine. Children
// (the program started by a test) inherit the namespace, and so the test's lock.
//
// It runs before main, while the process has a single thread, as unshare(CLONE_NEWUSER)
// requires. Each test case then starts with an empty runtime folder, as a new process
// would find it: a lock taken by an earlier test of the same binary is held until the
// process ends, and would otherwise make every later test a second copy. Where namespaces are not allowed the tests go on with the real folder and
// say so on standard error.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/private_runtime.h"

namespace {

bool WriteProcFile(const char* path, const std::string& text) {
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return ok;
}

std::string RuntimeFolder() { return "/run/user/" + std::to_string(geteuid()); }

bool EnterPrivateRuntime() {
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (uid == 0) {
        if (unshare(CLONE_NEWNS) != 0) return false;
    } else {
        // The same user inside, with every capability of the new namespace.
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
        WriteProcFile("/proc/self/setgroups", "deny");
        if (!WriteProcFile("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
            !WriteProcFile("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1"))
            return false;
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    if (mount("tmpfs", "/run", "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0) return false;
    const std::string user = RuntimeFolder();
    return mkdir("/run/user", 0755) == 0 && mkdir(user.c_str(), 0700) == 0 && chmod(user.c_str(), 0700) == 0;
}

// Empties the private runtime folder before each test case.
class FreshRuntimeFolder : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(RuntimeFolder(), error))
            std::filesystem::remove_all(entry.path(), error);
    }
};

[[maybe_unused]] const bool entered = [] {
    const bool ok = EnterPrivateRuntime();
    if (!ok) std::fprintf(stderr, "note: no private /run for this test (%s); the lock folder is shared\n", std::strerror(errno));
    else ::testing::UnitTest::GetInstance()->listeners().Append(new FreshRuntimeFolder);
    return ok;
}();

}  // namespace

bool halvex::test::InPrivateRuntime() { return entered; }
