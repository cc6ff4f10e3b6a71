#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "platform/directory.h"
#include "platform/file_beneath.h"
#include "platform/local_time.h"
#include "platform/module_path.h"
#include "platform/named_mutex.h"
#include "platform/path.h"
#include "platform/known_folders.h"
#include "platform/thread_id.h"
#include "tests/support/private_runtime.h"
#include "tests/support/test_support.h"

namespace halvex {
namespace {

namespace fs = std::filesystem;

TEST(NamedMutex, SecondHolderIsRefusedUntilTheFirstEnds) {
    test::IsolatedSettings settings;
    EXPECT_EQ(NamedMutexResult::Created, CreateNamedMutex("HalvexTestMutex"));
    // flock conflicts between open files of one process too, so the second open is
    // refused as another process would be.
    EXPECT_EQ(NamedMutexResult::AlreadyExists, CreateNamedMutex("HalvexTestMutex"));
    EXPECT_EQ(NamedMutexResult::Created, CreateNamedMutex("HalvexOtherMutex"));
    // The environment does not move the lock.
    ASSERT_TRUE(LockFolder());
    EXPECT_TRUE(fs::exists(*LockFolder() + "/HalvexTestMutex.lock"));
    EXPECT_FALSE(fs::exists(settings.root().path() / "runtime" / "HalvexTestMutex.lock"));
}

// The user's runtime folder is used only while it is the user's alone; then the folder
// in /tmp, made private. A link planted at the lock's place is not followed.
TEST(NamedMutex, LockFolderIsTheUsersOwn) {
    if (!test::InPrivateRuntime()) GTEST_SKIP() << "changes the runtime folder: needs a private /run";
    test::IsolatedSettings settings;
    const std::string uid = std::to_string(geteuid());
    const std::string runtime = "/run/user/" + uid;
    EXPECT_EQ(runtime, LockFolder());

    const fs::path outside = settings.root().path() / "outside";
    test::WriteFile(outside, "keep");
    fs::create_symlink(outside, runtime + "/Planted.lock");
    EXPECT_EQ(NamedMutexResult::Failed, CreateNamedMutex("Planted"));
    EXPECT_EQ("keep", test::ReadFile(outside));

    ASSERT_EQ(0, chmod(runtime.c_str(), 0755));
    const std::string fallback = "/tmp/halvex-" + uid;
    EXPECT_EQ(fallback, LockFolder());
    struct stat info {};
    ASSERT_EQ(0, lstat(fallback.c_str(), &info));
    EXPECT_EQ(0700u, info.st_mode & 07777);
    EXPECT_EQ(geteuid(), info.st_uid);
    ASSERT_EQ(0, chmod(runtime.c_str(), 0700));
}

TEST(PlatformServices, ModulePathPersonalFolderThreadAndTime) {
    test::IsolatedSettings settings;
    WString module = GetModuleFileName(260);
    EXPECT_EQ(u"Z:\\", module.substr(0, 3));
    EXPECT_EQ(u"platform_tests", module.substr(module.rfind(u'\\') + 1));
    EXPECT_EQ(5u, GetModuleFileName(6).size());

    EXPECT_EQ(FromPosixPath((settings.root().path() / "home" / "Documents").string()), GetPersonalFolder());
    {
        test::ScopedEnv unset("XDG_DOCUMENTS_DIR", "");
        test::WriteFile(settings.root().path() / "home" / ".config" / "user-dirs.dirs",
                        "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
        EXPECT_EQ(FromPosixPath((settings.root().path() / "home" / "Dokumente").string()), GetPersonalFolder());
    }
    {
        // Without HOME the home folder comes from the password database, also for the
        // $HOME of user-dirs.dirs written above.
        test::ScopedEnv noDocuments("XDG_DOCUMENTS_DIR", "");
        test::ScopedEnv noHome("HOME", "");
        unsetenv("HOME");
        const passwd* user = getpwuid(geteuid());
        ASSERT_NE(nullptr, user);
        EXPECT_EQ(FromPosixPath(std::string(user->pw_dir) + "/Dokumente"), GetPersonalFolder());
    }

    uint32_t mainId = GetCurrentThreadId();
    EXPECT_EQ(static_cast<uint32_t>(getpid()), mainId);
    uint32_t otherId = 0;
    std::thread([&] { otherId = GetCurrentThreadId(); }).join();
    EXPECT_NE(mainId, otherId);

    test::ScopedEnv tz("TZ", "UTC");
    tzset();
    // Wednesday 3 March 2021, 09:05:00 UTC.
    EXPECT_EQ(u"2021/03/03 09:05:00 Wednesday ", FormatLocalTime(u"%Y/%m/%d %X %A ", 64, 1614762300));
    EXPECT_EQ(u"", FormatLocalTime(u"%Y/%m/%d %X %A ", 10, 1614762300));
}

}  // namespace
}  // namespace halvex
