#include <gtest/gtest.h>

#include <filesystem>

#include "app/halvex_update_app.h"
#include "platform/process_info.h"
#include "platform/named_mutex.h"
#include "platform/path.h"
#include "platform/run_log.h"
#include "tests/app/app_test_support.h"
#include "tests/support/private_machine.h"
#include "tests/support/test_support.h"

namespace halvex {
namespace {

namespace fs = std::filesystem;
using test::Observed;
using test::ObservedServices;

TEST(LaunchParams, ArgumentVectors) {
    struct Case {
        std::vector<WString> argv;
        bool offline;
        bool paramError;
        WString language;
        WString imSetupArgs;
    };
    const WString defaults = kDefaultImSetupArgs;
    const Case cases[] = {
        {{u"C:\\p\\halvexupdate.exe", u"http://s/p", u"zh_CN/a/b", u"C:\\w", u"Conf"}, false, false, u"zh_CN", u"a/b"},
        {{u"p.exe", u"u", u"zh_CN", u"w", u""}, false, false, u"", u"zh_CN"},
        {{u"p.exe", u"u", u"/rest/x", u"w", u""}, false, false, u"", u"rest/x"},
        {{u"p.exe", u"u", u"en/", u"w", u""}, false, false, u"en", u""},
        {{u"p.exe", u"", u"", u"", u""}, false, false, u"", u""},
        // Offline: the program path alone, containing the name anywhere, case-sensitive.
        {{u"D:\\pkg\\OfflineSetup.exe"}, true, false, u"zh_CN", defaults},
        {{u"D:\\OfflineSetup.exe.dir\\halvexupdate.exe"}, true, false, u"zh_CN", defaults},
        {{u"D:\\pkg\\offlinesetup.exe"}, false, true, u"", u""},
        {{u"D:\\pkg\\halvexupdate.exe"}, false, true, u"", u""},
        {{u"D:\\pkg\\OfflineSetup.exe", u"one"}, false, true, u"", u""},
        {{u"D:\\pkg\\OfflineSetup.exe", u"u", u"zh_CN/x", u"w", u"e"}, false, false, u"zh_CN", u"x"},
        {{u"p.exe", u"u", u"l", u"w", u"e", u"extra"}, false, true, u"", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.argv[0]) + " with " + std::to_string(c.argv.size()) + " entries");
        ASSERT_EQ(c.offline, IsOfflineStart(c.argv));
        if (c.offline) {
            LaunchParams p = OfflineLaunchParams(c.argv[0], u"Z:\\home\\u\\Documents");
            EXPECT_TRUE(p.offline);
            EXPECT_EQ(c.argv[0].substr(0, c.argv[0].rfind(u'\\') + 1), p.downloadBase);
            EXPECT_EQ(c.language, p.language);
            EXPECT_EQ(c.imSetupArgs, p.imSetupArgs);
            EXPECT_EQ(u"Z:\\home\\u\\Documents\\halvex directory", p.workDir);
            EXPECT_EQ(u"", p.excludeList);
            continue;
        }
        std::optional<LaunchParams> p = OnlineLaunchParams(c.argv);
        ASSERT_EQ(c.paramError, !p.has_value());
        if (!p) continue;
        EXPECT_FALSE(p->offline);
        EXPECT_EQ(c.argv[1], p->downloadBase);
        EXPECT_EQ(c.language, p->language);
        EXPECT_EQ(c.imSetupArgs, p->imSetupArgs);
        EXPECT_EQ(c.argv[3], p->workDir);
        EXPECT_EQ(c.argv[4], p->excludeList);
    }
    // Without a personal folder there is no working folder (not one at the root); a
    // long one is not cut.
    EXPECT_EQ(u"", OfflineLaunchParams(u"D:\\OfflineSetup.exe", u"").workDir);
    const WString deep = u"C:\\" + WString(250, u'd');
    EXPECT_EQ(deep + u"\\halvex directory", OfflineLaunchParams(u"D:\\OfflineSetup.exe", deep).workDir);
}

TEST(InitInstance, OnlineStartRunsTheWindowWithTheValuesInOrder) {
    test::IsolatedSettings settings;
    Observed o;
    CHalvexUpdateApp app(ObservedServices(o));
    EXPECT_FALSE(app.InitInstance({u"halvexupdate.exe", u"http://127.0.0.1/p/", u"en/a", u"Z:\\w", u"Conf"}));
    EXPECT_EQ(1, o.windows);
    EXPECT_EQ(1, o.modalRuns);
    EXPECT_FALSE(o.offline);
    EXPECT_EQ((std::vector<WString>{u"http://127.0.0.1/p/", u"en", u"Z:\\w", u"Conf", u"a"}), o.launch);
    EXPECT_TRUE(o.messageBoxes.empty());
}

TEST(InitInstance, WrongArgumentCountShowsParamErrorAndNothingElse) {
    test::IsolatedSettings settings;
    Observed o;
    CHalvexUpdateApp app(ObservedServices(o));
    EXPECT_FALSE(app.InitInstance({u"halvexupdate.exe", u"only", u"three", u"args"}));
    ASSERT_EQ(1u, o.messageBoxes.size());
    EXPECT_EQ(u"param error\uFF01", o.messageBoxes[0].first);
    EXPECT_EQ(u"app_tests", o.messageBoxes[0].second);  // the program file's name
    EXPECT_EQ(0, o.windows);
}

TEST(InitInstance, OfflineStartMakesTheWorkFoldersInTheDocumentsFolder) {
    test::IsolatedSettings settings;
    Observed o;
    CHalvexUpdateApp app(ObservedServices(o));
    EXPECT_FALSE(app.InitInstance({u"Z:\\pkg\\OfflineSetup.exe"}));
    const fs::path base = settings.root().path() / "home" / "Documents" / "halvex directory";
    EXPECT_TRUE(fs::is_directory(base / "bin"));
    EXPECT_TRUE(fs::is_directory(base / "log"));
    EXPECT_TRUE(o.offline);
    ASSERT_EQ(5u, o.launch.size());
    WString module = GetModuleFileName(260);
    EXPECT_EQ(module.substr(0, module.rfind(u'\\') + 1), o.launch[0]);
    EXPECT_EQ(u'\\', o.launch[0].back());
    EXPECT_EQ(u"zh_CN", o.launch[1]);
    EXPECT_EQ(FromPosixPath(base.string()), o.launch[2]);
    EXPECT_EQ(u"", o.launch[3]);
    EXPECT_EQ(kDefaultImSetupArgs, o.launch[4]);
}

TEST(InitInstance, SecondCopyEndsSilently) {
    test::IsolatedSettings settings;
    ASSERT_EQ(NamedMutexResult::Created, CreateNamedMutex(CHalvexUpdateMutexName));
    for (std::vector<WString> argv : {std::vector<WString>{u"x.exe"}, std::vector<WString>{u"OfflineSetup.exe"},
                                      std::vector<WString>{u"x", u"u", u"l", u"w", u"e"}}) {
        Observed o;
        CHalvexUpdateApp app(ObservedServices(o));
        EXPECT_FALSE(app.InitInstance(argv));
        EXPECT_EQ(0, o.windows);
        EXPECT_TRUE(o.messageBoxes.empty());
    }
}

// A lock that cannot be taken (here its file's place is a folder) is not a second copy:
// the program runs as the first one and its run log says so.
TEST(InitInstance, ALockThatCannotBeTakenStillRunsAndSaysSo) {
    if (!test::InPrivateMachine()) GTEST_SKIP() << "changes the lock folder: needs a private machine";
    test::IsolatedSettings settings;
    ASSERT_TRUE(LockFolder());
    const fs::path lockFile = *LockFolder() + "/" + std::string(CHalvexUpdateMutexName) + ".lock";
    fs::create_directory(lockFile);
    const fs::path log = settings.root().path() / "run.log";
    ASSERT_TRUE(LogOpen(FromPosixPath(log.string())));

    Observed o;
    CHalvexUpdateApp app(ObservedServices(o));
    EXPECT_FALSE(app.InitInstance({u"halvexupdate.exe", u"http://127.0.0.1/p/", u"en/a", u"Z:\\w", u"Conf"}));
    fs::remove(lockFile);
    EXPECT_EQ(1, o.modalRuns);
    EXPECT_TRUE(Contains(test::LogText(log), u"single-instance lock not taken, running as the first instance\n"));
}

}  // namespace
}  // namespace halvex
