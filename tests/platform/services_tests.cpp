#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <thread>

#include "platform/system_info.h"
#include "platform/process_info.h"
#include "platform/named_mutex.h"
#include "platform/path.h"
#include "platform/program_search.h"
#include "platform/settings.h"
#include "platform/known_folders.h"
#include "tests/support/private_machine.h"
#include "tests/support/test_support.h"

namespace halvex {
namespace {

namespace fs = std::filesystem;

// The wait for a setup program: half an hour unless set; 0 waits without end; a value
// that is no whole number never turns into a shorter or an endless wait.
TEST(PlatformServices, SetupProgramWait) {
    const struct {
        const char* value;
        unsigned seconds;
    } cases[] = {
        {"", 1800}, {"90", 90}, {"0", 0}, {"-5", 1800}, {"5 min", 1800}, {"1e3", 1800}, {"99999999999", 1800},
        {"9999999999", 4294967},
    };
    for (const auto& c : cases) {
        const test::ScopedEnv wait("HALVEX_SETUP_WAIT_SECONDS", c.value);
        EXPECT_EQ(c.seconds, settings::SetupProgramWaitSeconds()) << c.value;
    }
}

TEST(NamedMutex, SecondHolderIsRefusedUntilTheFirstEnds) {
    test::IsolatedSettings settings;
    EXPECT_EQ(NamedMutexResult::Created, CreateNamedMutex("HalvexTestMutex"));
    // flock conflicts between open files of one process too, so the second open is
    // refused as another process would be.
    EXPECT_EQ(NamedMutexResult::AlreadyExists, CreateNamedMutex("HalvexTestMutex"));
    EXPECT_EQ(NamedMutexResult::Created, CreateNamedMutex("HalvexOtherMutex"));
#ifndef _WIN32
    // The environment does not move the lock.
    ASSERT_TRUE(LockFolder());
    EXPECT_TRUE(fs::exists(*LockFolder() + "/HalvexTestMutex.lock"));
    EXPECT_FALSE(fs::exists(settings.root().path() / "runtime" / "HalvexTestMutex.lock"));
#endif
}

#ifdef _WIN32
// A mutex that exists but whose access list lets nobody open it (as one made by a copy
// running with other rights) is another copy's: the second start must not go on.
TEST(NamedMutex, MutexThatCannotBeOpenedIsAnotherCopys) {
    const std::string name = "HalvexLockedMutex" + std::to_string(::GetCurrentProcessId());
    const std::wstring wideName(name.begin(), name.end());
    ACL emptyList;
    ASSERT_TRUE(::InitializeAcl(&emptyList, sizeof emptyList, ACL_REVISION));
    SECURITY_DESCRIPTOR descriptor;
    ASSERT_TRUE(::InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
    ASSERT_TRUE(::SetSecurityDescriptorDacl(&descriptor, TRUE, &emptyList, FALSE));
    SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};
    const HANDLE held = ::CreateMutexW(&attributes, TRUE, wideName.c_str());
    ASSERT_NE(nullptr, held);
    // The precondition: the system refuses the mutex by that name to a second creator.
    ASSERT_EQ(nullptr, ::CreateMutexW(nullptr, TRUE, wideName.c_str()));
    ASSERT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), ::GetLastError());
    EXPECT_EQ(NamedMutexResult::AlreadyExists, CreateNamedMutex(name));
    ::CloseHandle(held);
}
#endif

#ifndef _WIN32
// The user's runtime folder is used only while it is the user's alone; then the folder
// in /tmp, made private. A link planted at the lock's place is not followed.
TEST(NamedMutex, LockFolderIsTheUsersOwn) {
    if (!test::InPrivateMachine()) GTEST_SKIP() << "changes the runtime folder: needs a private machine";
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

TEST(PlatformServices, PersonalFolder) {
    test::IsolatedSettings settings;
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
}
#endif

TEST(PlatformServices, ModulePathThreadAndTime) {
    test::IsolatedSettings settings;
    WString module = GetModuleFileName(260);
#ifdef _WIN32
    EXPECT_EQ(u":\\", module.substr(1, 2));
    EXPECT_EQ(u"platform_tests.exe", module.substr(module.rfind(u'\\') + 1));
#else
    EXPECT_EQ(u"Z:\\", module.substr(0, 3));
    EXPECT_EQ(u"platform_tests", module.substr(module.rfind(u'\\') + 1));
#endif
    EXPECT_EQ(5u, GetModuleFileName(6).size());

    uint32_t mainId = GetCurrentThreadId();
#ifdef _WIN32
    EXPECT_EQ(::GetCurrentThreadId(), mainId);
#else
    EXPECT_EQ(static_cast<uint32_t>(getpid()), mainId);
#endif
    uint32_t otherId = 0;
    std::thread([&] { otherId = GetCurrentThreadId(); }).join();
    EXPECT_NE(mainId, otherId);

    test::ScopedEnv tz("TZ", "UTC");
#ifdef _WIN32
    _tzset();
#else
    tzset();
#endif
    // Wednesday 3 March 2021, 09:05:00 UTC.
    EXPECT_EQ(u"2021/03/03 09:05:00 Wednesday ", FormatLocalTime(u"%Y/%m/%d %X %A ", 64, 1614762300));
    EXPECT_EQ(u"", FormatLocalTime(u"%Y/%m/%d %X %A ", 10, 1614762300));
}

#ifdef _WIN32
// The system's own version, not the one GetVersionExW gives a program without a
// manifest; the elevation verb depends on it.
TEST(PlatformServices, VersionAndProgramSearchOfTheSystem) {
    OsVersionInfoEx info;
    ASSERT_TRUE(GetVersionExW(info));
    EXPECT_EQ(kVerPlatformWin32Nt, info.platformId);
    EXPECT_GE(info.majorVersion, 6u);
    EXPECT_GT(info.buildNumber, 0u);
    EXPECT_TRUE(info.productType == kVerNtWorkstation || info.productType == kVerNtDomainController ||
                info.productType == kVerNtServer);

    const std::optional<std::string> cmd = FindOnPath("cmd.exe");
    ASSERT_TRUE(cmd.has_value());
    EXPECT_TRUE(fs::is_regular_file(fs::u8path(*cmd)));
    EXPECT_EQ("cmd.exe", fs::u8path(*cmd).filename().string());
    EXPECT_FALSE(FindOnPath("no-such-program-anywhere.exe").has_value());
    EXPECT_FALSE(FindOnPath("").has_value());
}
#endif

}  // namespace
}  // namespace halvex
