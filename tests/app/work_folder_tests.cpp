// The working folder at start-up, in both forms: one given from no root is taken from
// the current folder, and the run log says what it became; without one the user is told
// and nothing starts.
#include <gtest/gtest.h>

#include <filesystem>
#include <utility>
#include <vector>

#include "platform/path.h"
#include "platform/run_log.h"
#include "tests/app/app_test_support.h"

namespace halvex {
namespace {

namespace fs = std::filesystem;
using test::Observed;
using test::ObservedServices;

std::vector<WString> OnlineArguments(const WString& workDir) {
    return {u"halvexupdate.exe", u"http://127.0.0.1/p/", u"en/a", workDir, u"Conf"};
}

// A start takes the single-instance mutex, held until the process ends. The Linux form
// gives each test case a lock folder of its own (a private /run); on Windows the mutex is
// the system's, so there a second start in one process is a second copy. ctest runs each
// case in a process of its own; run together, the cases after the first skip.
bool StartedBeforeInThisProcess() {
#ifdef _WIN32
    static bool started = false;
    return std::exchange(started, true);
#else
    return false;
#endif
}

TEST(WorkFolder, RelativeOneIsTakenFromTheCurrentFolderAndLogged) {
    if (StartedBeforeInThisProcess()) GTEST_SKIP() << "a second start in this process: run the case alone";
    test::IsolatedSettings settings;
    fs::create_directories(settings.root().path() / "run");
    const test::ScopedCurrentFolder current(settings.root().path() / "run");
    const fs::path log = settings.root().path() / "run.log";
    ASSERT_TRUE(LogOpen(WindowsPathOf(log)));

    Observed o;
    CHalvexUpdateApp app(ObservedServices(o));
    EXPECT_FALSE(app.InitInstance(OnlineArguments(u"work")));
    EXPECT_EQ(1, o.modalRuns);
    EXPECT_TRUE(o.messageBoxes.empty());
    ASSERT_EQ(5u, o.launch.size());
    const WString full = WindowsPathOf(fs::current_path() / "work");
    EXPECT_EQ(full, o.launch[2]);
    EXPECT_TRUE(Contains(test::LogText(log), u"working folder(work) resolved to " + full + u"\n"));
}

TEST(WorkFolder, NoneGivenIsRefusedWithAMessage) {
    if (StartedBeforeInThisProcess()) GTEST_SKIP() << "a second start in this process: run the case alone";
    test::IsolatedSettings settings;
    Observed o;
    CHalvexUpdateApp app(ObservedServices(o));
    EXPECT_FALSE(app.InitInstance(OnlineArguments(u"")));
    ASSERT_EQ(1u, o.messageBoxes.size());
    EXPECT_EQ(u"no working folder\uFF01", o.messageBoxes[0].first);
    EXPECT_EQ(0, o.windows);
}

}  // namespace
}  // namespace halvex
