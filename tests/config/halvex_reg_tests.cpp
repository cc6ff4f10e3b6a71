#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <cstdio>
#include <string>

#include "config/registry_records.h"
#include "tests/support/test_support.h"

namespace halvex {
namespace {

struct DumpResult {
    int exitCode = -1;
    std::string out;
};

// Runs "halvex-reg dump" with the settings of this process.
DumpResult Dump() {
    DumpResult run;
    FILE* pipe = popen(HALVEX_REG_EXE " dump 2>/dev/null", "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.out.append(buffer, n);
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(HalvexReg, DumpPrintsEveryValueOfBothStores) {
    test::IsolatedSettings settings;
    ASSERT_TRUE(HasAdminRights());
    CRegistry* registry = CRegistry::Instance();
    ASSERT_TRUE(registry->CreateKey());
    ASSERT_TRUE(registry->WriteSetupPath(u"C:\\Program Files\\RUDorezod"));
    ASSERT_TRUE(registry->WriteVersion(u"quillo", u"4.2"));
    ASSERT_TRUE(registry->WriteVersion(u"RootCert", u"1\t2\n3"));
    ASSERT_TRUE(WriteVolatileMarker());
    CRegistry::Destroy();
    RegistryKey key = nullptr;
    ASSERT_EQ(kErrorSuccess, RegistryCreateKey(RegistryRootKey(RegistryRoot::CurrentUser), u"SOFTWARE\\HALVEX\\R4SOFT",
                                               kRegOptionNonVolatile, kKeyAllAccess, &key));
    const uint8_t text[] = {0x2D, 0x4E, 'x', 0};  // U+4E2D then "x"
    ASSERT_EQ(kErrorSuccess, RegistrySetValue(key, u"setup_path", kRegSz, text, sizeof text));
    RegistryCloseKey(key);

    const std::string machineBefore = test::ReadFile(settings.root().path() / "machine.db");
    const std::string userBefore = test::ReadFile(settings.root().path() / "user.db");
    const std::string stored =
        "HKEY_LOCAL_MACHINE\\SOFTWARE\\HALVEX\\R4SOFT\tsetup_path\tREG_SZ\tC:\\Program Files\\RUDorezod\n"
        "HKEY_LOCAL_MACHINE\\SOFTWARE\\HALVEX\\R4SOFT\\quillo\tversion\tREG_SZ\t4.2\n"
        "HKEY_LOCAL_MACHINE\\SOFTWARE\\HALVEX\\R4SOFT\\RootCert\tversion\tREG_SZ\t1\\x092\\x0A3\n";
    const std::string marker = "HKEY_LOCAL_MACHINE\\SOFTWARE\\TOLK\\R4SOFT\tversion\tREG_SZ\t123\n";
    const std::string userLines = "HKEY_CURRENT_USER\\SOFTWARE\\HALVEX\\R4SOFT\tsetup_path\tREG_SZ\t\xE4\xB8\xADx\n";

    DumpResult run = Dump();
    EXPECT_EQ(0, run.exitCode);
    EXPECT_EQ(stored + marker + userLines, run.out);

    // In another boot the marker is gone; dumping only reads, so the stores stay as they are.
    {
        test::ScopedEnv boot("HALVEX_BOOT_ID", "test-boot-2");
        run = Dump();
        EXPECT_EQ(0, run.exitCode);
        EXPECT_EQ(stored + userLines, run.out);
    }
    EXPECT_EQ(machineBefore, test::ReadFile(settings.root().path() / "machine.db"));
    EXPECT_EQ(userBefore, test::ReadFile(settings.root().path() / "user.db"));

    // A machine store that is not a database is reported; the user store is still shown.
    test::WriteFile(settings.root().path() / "machine.db", "not a database");
    run = Dump();
    EXPECT_EQ(1, run.exitCode);
    EXPECT_EQ(userLines, run.out);
}

// A writer killed in the middle of a write leaves a hot journal beside the store; the
// dump rolls it back and shows what was committed.
TEST(HalvexReg, DumpReadsAStoreLeftByACrashedWriter) {
    test::IsolatedSettings settings;
    ASSERT_TRUE(HasAdminRights());
    CRegistry* registry = CRegistry::Instance();
    ASSERT_TRUE(registry->CreateKey());
    ASSERT_TRUE(registry->WriteVersion(u"quillo", u"4.2"));
    CRegistry::Destroy();
    const std::string store = (settings.root().path() / "machine.db").string();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        sqlite3* db = nullptr;
        sqlite3_open(store.c_str(), &db);
        // A cache of one page spills the uncommitted pages into the store file.
        sqlite3_exec(db, "PRAGMA cache_size = 1; BEGIN;"
                         "CREATE TABLE filler(x); INSERT INTO filler VALUES(randomblob(200000));"
                         "UPDATE registry_values SET data = x'00';", nullptr, nullptr, nullptr);
        _exit(0);  // no commit, no rollback: as a crash leaves it
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(std::filesystem::exists(store + "-journal"));

    DumpResult run = Dump();
    EXPECT_EQ(0, run.exitCode);
    EXPECT_EQ("HKEY_LOCAL_MACHINE\\SOFTWARE\\HALVEX\\R4SOFT\\quillo\tversion\tREG_SZ\t4.2\n", run.out);
}

TEST(HalvexReg, MissingStoresHoldNothing) {
    test::IsolatedSettings settings;
    DumpResult run = Dump();
    EXPECT_EQ(0, run.exitCode);
    EXPECT_EQ("", run.out);
    EXPECT_FALSE(std::filesystem::exists(settings.root().path() / "machine.db"));
}

}  // namespace
}  // namespace halvex
