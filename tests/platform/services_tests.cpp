#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "platform/directory.h"
#include "platform/local_time.h"
#include "platform/module_path.h"
#include "platform/named_mutex.h"
#include "platform/path.h"
#include "platform/known_folders.h"
#include "platform/thread_id.h"
#include "tests/support/test_support.h"

namespace halvex {
namespace {

namespace fs = std::filesystem;

TEST(CreateDirectoryTree, ResultsOfTheShellCall) {
    test::IsolatedSettings settings;
    const fs::path base = settings.root().path() / "a";
    const WString tree = FromPosixPath((base / "b" / "c").string());
    EXPECT_EQ(kErrorSuccess, CreateDirectoryTree(tree));
    EXPECT_TRUE(fs::is_directory(base / "b" / "c"));
    EXPECT_EQ(kErrorAlreadyExists, CreateDirectoryTree(tree));

    test::WriteFile(settings.root().path() / "file", "x");
    const WString underFile = FromPosixPath((settings.root().path() / "file" / "log").string());
    EXPECT_EQ(kErrorPathNotFound, CreateDirectoryTree(underFile));
    EXPECT_EQ(kErrorPathNotFound, CreateDirectoryTree(u""));
    EXPECT_EQ(kErrorFilenameExcedRange, CreateDirectoryTree(u"C:\\" + WString(300, u'x')));
}

TEST(NamedMutex, SecondHolderIsRefusedUntilTheFirstEnds) {
    test::IsolatedSettings settings;
    EXPECT_EQ(NamedMutexResult::Created, CreateNamedMutex("HalvexTestMutex"));
    // flock conflicts between open files of one process too, so the second open is
    // refused as another process would be.
    EXPECT_EQ(NamedMutexResult::AlreadyExists, CreateNamedMutex("HalvexTestMutex"));
    EXPECT_EQ(NamedMutexResult::Created, CreateNamedMutex("HalvexOtherMutex"));
    EXPECT_TRUE(fs::exists(settings.root().path() / "runtime" / "HalvexTestMutex.lock"));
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
