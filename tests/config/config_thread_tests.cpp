#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "config/language.h"
#include "config/registry_records.h"
#include "platform/path.h"
#include "tests/support/test_support.h"

namespace halvex {
namespace {

// The user-interface thread and the install worker look texts up at the same time.
TEST(ConcurrentReads, LanguageLookupsFromTwoThreads) {
    test::TempDir dir;
    std::string xml = "<language><zh_CN>";
    for (int i = 0; i < 40; ++i) xml += "<k" + std::to_string(i) + ">text " + std::to_string(i) + "</k" + std::to_string(i) + ">";
    xml += "</zh_CN></language>";
    test::WriteFile(dir.path() / "language.xml", xml);
    auto language = CLanguage::Load(FromPosixPath((dir.path() / "language.xml").string()));
    ASSERT_NE(nullptr, language);
    ASSERT_TRUE(language->SelectSection(u"zh_CN"));

    auto lookups = [&language](int offset) {
        int wrong = 0;
        for (int round = 0; round < 200; ++round) {
            const int i = (round + offset) % 40;
            if (language->GetText(W("k" + std::to_string(i))) != W("text " + std::to_string(i))) ++wrong;
        }
        return wrong;
    };
    int workerWrong = -1;
    std::thread worker([&] { workerWrong = lookups(7); });
    const int uiWrong = lookups(0);
    worker.join();
    EXPECT_EQ(0, uiWrong);
    EXPECT_EQ(0, workerWrong);
}

// The worker records versions on the shared handle while the user-interface thread reads.
TEST(ConcurrentReads, RegistryHandleFromTwoThreads) {
    test::IsolatedSettings settings;
    CRegistry* registry = CRegistry::Instance();
    ASSERT_TRUE(registry->CreateKey());
    ASSERT_TRUE(registry->WriteSetupPath(u"C:\\Halvex\\RUDorezod"));

    std::atomic<int> workerFailures{0};
    std::thread worker([&] {
        for (int i = 0; i < 30; ++i)
            if (!registry->WriteVersion(W("p" + std::to_string(i)), W(std::to_string(i)))) ++workerFailures;
    });
    int uiFailures = 0;
    for (int i = 0; i < 60; ++i) {
        WString path;
        if (!registry->ReadSetupPath(path) || path != u"C:\\Halvex\\RUDorezod") ++uiFailures;
        registry->HasPlugin(W("p" + std::to_string(i % 30)));
    }
    worker.join();
    EXPECT_EQ(0, uiFailures);
    EXPECT_EQ(0, workerFailures.load());
    for (int i = 0; i < 30; ++i) {
        WString version;
        EXPECT_TRUE(registry->ReadVersion(W("p" + std::to_string(i)), version));
        EXPECT_EQ(W(std::to_string(i)), version);
    }
    CRegistry::Destroy();
}

}  // namespace
}  // namespace halvex
