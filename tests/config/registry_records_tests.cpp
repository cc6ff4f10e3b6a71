#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#include <sddl.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <functional>
#include <string>

#include "config/registry_records.h"
#include "tests/config/registry_test_support.h"
#include "tests/support/test_support.h"

namespace halvex {
namespace {

namespace fs = std::filesystem;
constexpr RegistryRoot kMachine = RegistryRoot::LocalMachine;
constexpr RegistryRoot kUser = RegistryRoot::CurrentUser;

WString PluginKey(WStringView abbreviation) { return WString(kPluginRegistryKey) + u"\\" + WString(abbreviation); }

// Every test starts without a shared registry object and leaves none.
class RegistryRecords : public ::testing::Test {
protected:
    void TearDown() override { CRegistry::Destroy(); }
    test::IsolatedSettings settings;
};

TEST_F(RegistryRecords, ReadLimitsAndTerminators) {
    struct Case {
        const char* what;
        const char16_t* value;  // "setup_path" or "version"
        std::vector<uint8_t> data;
        bool read;
        WString text;
    };
    const Case cases[] = {
        {"setup_path of 259", kSetupPathValue, test::Utf16Le(WString(259, u'p')), true, WString(259, u'p')},
        {"setup_path of 260", kSetupPathValue, test::Utf16Le(WString(260, u'p')), false, u"kept"},
        {"setup_path of 258 with a zero", kSetupPathValue, test::Utf16Le(WString(258, u'p'), true), true,
         WString(258, u'p')},
        {"version of 19", kVersionValue, test::Utf16Le(WString(19, u'9')), true, WString(19, u'9')},
        {"version of 20", kVersionValue, test::Utf16Le(WString(20, u'9')), false, u"kept"},
        {"version of 18 with a zero", kVersionValue, test::Utf16Le(u"1.2.3.4.5.6.7.8.90", true), true,
         u"1.2.3.4.5.6.7.8.90"},
        {"version of 18 without", kVersionValue, test::Utf16Le(u"1.2.3.4.5.6.7.8.90"), true, u"1.2.3.4.5.6.7.8.90"},
        {"version of 19 with a zero", kVersionValue, test::Utf16Le(WString(19, u'9'), true), false, u"kept"},
        {"text up to its first zero", kVersionValue, test::Utf16Le(WString(u"4.2\0junk", 8)), true, u"4.2"},
        {"empty", kVersionValue, {}, true, u""},
    };
    ASSERT_TRUE(HasAdminRights());
    for (const Case& c : cases) {
        const bool isPath = WStringView(c.value) == kSetupPathValue;
        ASSERT_TRUE(test::WriteRaw(kMachine, isPath ? WString(kPluginRegistryKey) : PluginKey(u"p"), c.value, c.data));
        CRegistry* registry = CRegistry::Instance();
        ASSERT_TRUE(registry->IsOpen());
        WString text = u"kept";
        EXPECT_EQ(c.read, isPath ? registry->ReadSetupPath(text) : registry->ReadVersion(u"p", text)) << c.what;
        EXPECT_EQ(c.text, text) << c.what;
        CRegistry::Destroy();
    }
}

TEST_F(RegistryRecords, ValuesAreUtf16LeWithoutTerminator) {
    CRegistry* registry = CRegistry::Instance();
    EXPECT_FALSE(registry->IsOpen());
    ASSERT_TRUE(registry->CreateKey());
    EXPECT_TRUE(registry->WriteSetupPath(u"C:\\Program Files\\\u4E2D"));
    EXPECT_TRUE(registry->WriteVersion(u"quillo", u"4.2"));
    EXPECT_TRUE(registry->WriteVersion(u"empty", u""));
    ASSERT_TRUE(WriteVolatileMarker());

    uint32_t type = kRegNone;
    EXPECT_EQ(test::Utf16Le(u"C:\\Program Files\\\u4E2D"),
              test::ReadRaw(kMachine, kPluginRegistryKey, kSetupPathValue, &type));
    EXPECT_EQ(kRegSz, type);
    EXPECT_EQ(test::Utf16Le(u"4.2"), test::ReadRaw(kMachine, PluginKey(u"quillo"), kVersionValue));
    EXPECT_EQ(std::vector<uint8_t>{}, test::ReadRaw(kMachine, PluginKey(u"empty"), kVersionValue));
    EXPECT_EQ((std::vector<uint8_t>{'1', 0, '2', 0, '3', 0}),
              test::ReadRaw(kMachine, kMarkerRegistryKey, kVersionValue, &type));
    EXPECT_EQ(kRegSz, type);

    WString version;
    EXPECT_TRUE(registry->ReadVersion(u"quillo", version));
    EXPECT_EQ(u"4.2", version);
    EXPECT_TRUE(registry->HasPlugin(u"quillo"));
    EXPECT_FALSE(registry->HasPlugin(u"RootCert"));
}

TEST_F(RegistryRecords, WithoutTheKeyNothingIsRecordedUntilItIsCreated) {
    CRegistry* registry = CRegistry::Instance();
    EXPECT_FALSE(registry->IsOpen());
    WString text = u"kept";
    EXPECT_FALSE(registry->ReadSetupPath(text));
    EXPECT_FALSE(registry->ReadVersion(u"quillo", text));
    EXPECT_EQ(u"kept", text);
    EXPECT_FALSE(registry->HasPlugin(u"quillo"));
    EXPECT_FALSE(registry->WriteSetupPath(u"C:\\x"));
    EXPECT_FALSE(registry->WriteVersion(u"quillo", u"1"));
    EXPECT_FALSE(test::KeyExists(kMachine, kPluginRegistryKey));  // Instance makes no key

    ASSERT_TRUE(registry->CreateKey());
    EXPECT_TRUE(registry->IsOpen());
    EXPECT_TRUE(registry->CreateKey());  // an existing key is opened again
    EXPECT_TRUE(registry->WriteSetupPath(u"C:\\x"));
    CRegistry::Destroy();

    registry = CRegistry::Instance();
    ASSERT_TRUE(registry->IsOpen());
    EXPECT_TRUE(registry->ReadSetupPath(text));
    EXPECT_EQ(u"C:\\x", text);
}

TEST_F(RegistryRecords, APluginKeyWithoutVersionIsInstalledAndNeedsAnUpdate) {
    RegistryKey key = nullptr;
    ASSERT_EQ(kErrorSuccess, RegistryCreateKey(test::Root(kMachine), PluginKey(u"RootCert"), kRegOptionNonVolatile,
                                               kKeyAllAccess, &key));
    RegistryCloseKey(key);
    CRegistry* registry = CRegistry::Instance();
    ASSERT_TRUE(registry->IsOpen());
    EXPECT_TRUE(registry->HasPlugin(u"RootCert"));
    EXPECT_TRUE(registry->HasPlugin(u"rootcert"));  // registry names ignore case
    WString version;
    EXPECT_FALSE(registry->ReadVersion(u"RootCert", version));
    EXPECT_EQ(u"", version);
}

#ifdef _WIN32
// Gives `key` and every key below it the access `sddl` describes; false when one fails.
bool SetTreeAccess(HKEY key, const wchar_t* sddl) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr))
        return false;
    bool set = RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor) == ERROR_SUCCESS;
    LocalFree(descriptor);
    wchar_t name[256];
    for (DWORD index = 0; set; ++index) {
        DWORD length = 256;
        if (RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        HKEY child = nullptr;
        set = RegOpenKeyExW(key, name, 0, WRITE_DAC | KEY_ENUMERATE_SUB_KEYS | KEY_WOW64_32KEY, &child) ==
                  ERROR_SUCCESS &&
              SetTreeAccess(child, sddl);
        if (child != nullptr) RegCloseKey(child);
    }
    return set;
}

// Runs `checks` while HKEY_LOCAL_MACHINE\\SOFTWARE and everything below it grant this
// user reading only, as for a user without administrator rights, then grants everything
// again. Returns the names of the failed checks.
std::string RunWithReadOnlyMachineStore(const fs::path&, const std::function<std::string()>& checks) {
    HKEY software = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE", 0, WRITE_DAC | KEY_ENUMERATE_SUB_KEYS | KEY_WOW64_32KEY,
                      &software) != ERROR_SUCCESS)
        return "open";
    std::string failed = SetTreeAccess(software, L"D:P(A;;KR;;;WD)") ? checks() : "deny";
    if (!SetTreeAccess(software, L"D:P(A;;KA;;;WD)")) failed += " grant";
    RegCloseKey(software);
    return failed;
}
#else
// Runs `checks` in a child process for which the machine store is read-only: as another
// user when the tests run as root (root may write any file), else with the file made
// read-only. Returns the names of the failed checks.
std::string RunWithReadOnlyMachineStore(const fs::path& root, const std::function<std::string()>& checks) {
    const fs::path machine = root / "machine.db";
    const bool asRoot = geteuid() == 0;
    constexpr uid_t kNobody = 65534;
    if (asRoot) {
        fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        fs::create_directories(root / "nobody");
        if (chown((root / "nobody").c_str(), kNobody, kNobody) != 0) return "chown";
    } else {
        fs::permissions(machine, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    }
    test::ScopedEnv userStore("HALVEX_USER_REGISTRY", (root / "nobody" / "user.db").string());
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return "pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        std::string failed;
        if (asRoot && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) failed = "setuid";
        else failed = checks();
        if (write(pipeFds[1], failed.data(), failed.size()) < 0) _exit(2);
        _exit(0);
    }
    close(pipeFds[1]);
    std::string failed;
    char buffer[256];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) failed.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) failed += " child-exit";
    return failed;
}
#endif

TEST_F(RegistryRecords, EachRootKeepsItsOwnRecords) {
    // With a writable machine store the records go to HKEY_LOCAL_MACHINE.
    ASSERT_TRUE(HasAdminRights());
    CRegistry* registry = CRegistry::Instance();
    ASSERT_TRUE(registry->CreateKey());
    ASSERT_TRUE(registry->WriteSetupPath(u"C:\\Program Files\\RUDorezod"));
    ASSERT_TRUE(registry->WriteVersion(u"machineplugin", u"1"));
    EXPECT_TRUE(WriteVolatileMarker());
    CRegistry::Destroy();
    EXPECT_FALSE(test::KeyExists(kUser, kPluginRegistryKey));

    const std::string failed = RunWithReadOnlyMachineStore(settings.root().path(), [] {
        std::string failed;
        auto check = [&failed](bool ok, const char* name) {
            if (!ok) failed += std::string(" ") + name;
        };
        check(!HasAdminRights(), "admin");
        check(!WriteVolatileMarker(), "marker");
        CRegistry* registry = CRegistry::Instance();
        check(!registry->IsOpen(), "open-before");  // the machine's key is not this root's
        check(!registry->HasPlugin(u"machineplugin"), "sees-machine");
        check(registry->CreateKey(), "create");
        check(registry->WriteSetupPath(u"C:\\Halvex\\RUDorezod"), "write-path");
        check(registry->WriteVersion(u"userplugin", u"2"), "write-version");
        CRegistry::Destroy();
        registry = CRegistry::Instance();
        WString path;
        check(registry->IsOpen() && registry->ReadSetupPath(path) && path == u"C:\\Halvex\\RUDorezod", "read-path");
        check(registry->HasPlugin(u"userplugin") && !registry->HasPlugin(u"machineplugin"), "own-plugins");
        CRegistry::Destroy();
        return failed;
    });
    EXPECT_EQ("", failed);

    // The machine's records are as they were; the user's went to the user store.
    EXPECT_EQ(test::Utf16Le(u"C:\\Program Files\\RUDorezod"),
              test::ReadRaw(kMachine, kPluginRegistryKey, kSetupPathValue));
    EXPECT_FALSE(test::KeyExists(kMachine, PluginKey(u"userplugin")));
#ifndef _WIN32
    test::ScopedEnv userStore("HALVEX_USER_REGISTRY", (settings.root().path() / "nobody" / "user.db").string());
#endif
    EXPECT_EQ(test::Utf16Le(u"2"), test::ReadRaw(kUser, PluginKey(u"userplugin"), kVersionValue));
    EXPECT_FALSE(test::KeyExists(kUser, PluginKey(u"machineplugin")));
}

TEST_F(RegistryRecords, TheMarkerLivesForOneBoot) {
    ASSERT_TRUE(WriteVolatileMarker());
    ASSERT_TRUE(WriteVolatileMarker());  // an existing marker is opened and set again
    CRegistry* registry = CRegistry::Instance();
    ASSERT_TRUE(registry->CreateKey());
    ASSERT_TRUE(registry->WriteVersion(u"quillo", u"4.2"));
    CRegistry::Destroy();
    EXPECT_TRUE(test::KeyExists(kMachine, kMarkerRegistryKey));
#ifdef _WIN32
    // The system ends a volatile key with the boot; what shows it here is that no lasting
    // key may go below the marker, nor below the key the same create made above it.
    for (const char16_t* path : {kMarkerRegistryKey, u"SOFTWARE\\TOLK"}) {
        RegistryKey key = nullptr;
        ASSERT_EQ(kErrorSuccess, RegistryOpenKey(test::Root(kMachine), path, kKeyAllAccess, &key));
        RegistryKey child = nullptr;
        EXPECT_EQ(kErrorChildMustBeVolatile,
                  RegistryCreateKey(key, u"lasting", kRegOptionNonVolatile, kKeyAllAccess, &child));
        RegistryCloseKey(key);
    }
#else
    {
        test::ScopedEnv boot("HALVEX_BOOT_ID", "test-boot-2");
        EXPECT_FALSE(test::KeyExists(kMachine, kMarkerRegistryKey));
        EXPECT_FALSE(test::KeyExists(kMachine, u"SOFTWARE\\TOLK"));  // made by the same volatile create
        registry = CRegistry::Instance();
        WString version;
        EXPECT_TRUE(registry->ReadVersion(u"quillo", version));
        EXPECT_EQ(u"4.2", version);
        CRegistry::Destroy();
    }
    // Opening the store for writing in the new boot dropped the old marker for good.
    EXPECT_FALSE(test::KeyExists(kMachine, kMarkerRegistryKey));
    {
        test::ScopedEnv boot("HALVEX_BOOT_ID", "test-boot-2");
        EXPECT_TRUE(WriteVolatileMarker());
        EXPECT_TRUE(test::KeyExists(kMachine, kMarkerRegistryKey));
    }
#endif
}

#ifdef _WIN32
// On the real system the machine root's SOFTWARE opens for writing only for a process with
// administrator rights; this one reads the system's own registry, nothing is written.
TEST(RegistryRecordsOfTheSystem, AdministratorRightsAreTheTokensElevation) {
    if (test::RunningUnderWine())
        GTEST_SKIP() << "under Wine HKEY_LOCAL_MACHINE always opens for writing; only real Windows refuses a "
                        "process without administrator rights";
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    const bool known = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size);
    CloseHandle(token);
    ASSERT_TRUE(known);
    EXPECT_EQ(elevation.TokenIsElevated != 0, HasAdminRights());
}
#else
// The Linux store: a writer killed at any moment, stores that are no databases, locked or
// links, refused writes, two processes at once.
TEST_F(RegistryRecords, AKilledWriterLeavesEveryCompletedWrite) {
    int acks[2];
    ASSERT_EQ(0, pipe(acks));
    const pid_t child = fork();
    if (child == 0) {
        close(acks[0]);
        CRegistry* registry = CRegistry::Instance();
        if (!registry->CreateKey()) _exit(3);
        for (int i = 0;; ++i) {
            const WString number = W(std::to_string(i));
            if (!registry->WriteVersion(u"p" + number, number)) _exit(4);
            if (write(acks[1], &i, sizeof i) != sizeof i) _exit(5);
        }
    }
    close(acks[1]);
    int last = -1;
    for (int received = 0; received < 40; ++received) ASSERT_EQ(sizeof last, read(acks[0], &last, sizeof last));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    for (int next; read(acks[0], &next, sizeof next) == sizeof next;) last = next;
    close(acks[0]);

    CRegistry* registry = CRegistry::Instance();
    ASSERT_TRUE(registry->IsOpen());
    for (int i = 0; i <= last; ++i) {
        const WString number = W(std::to_string(i));
        WString version;
        EXPECT_TRUE(registry->ReadVersion(u"p" + number, version)) << i;
        EXPECT_EQ(number, version);
    }
    EXPECT_TRUE(registry->WriteVersion(u"after", u"1"));
}

// A raw connection to a store, for locks and refusals that the program meets.
class RawStore {
public:
    explicit RawStore(const fs::path& file) { sqlite3_open(file.c_str(), &db_); }
    ~RawStore() { sqlite3_close(db_); }
    bool Exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

private:
    sqlite3* db_ = nullptr;
};

TEST_F(RegistryRecords, StoresThatAreNotDatabasesOrAreLocked) {
    const fs::path machine = settings.root().path() / "machine.db";
    const fs::path user = settings.root().path() / "user.db";
    const std::string garbage = "this is not a database, and it stays as it is\n";
    test::WriteFile(machine, garbage);
    test::WriteFile(user, garbage);

    EXPECT_FALSE(HasAdminRights());
    EXPECT_FALSE(WriteVolatileMarker());
    CRegistry* registry = CRegistry::Instance();
    EXPECT_FALSE(registry->IsOpen());
    EXPECT_FALSE(registry->CreateKey());
    EXPECT_FALSE(registry->WriteVersion(u"quillo", u"1"));
    CRegistry::Destroy();
    EXPECT_EQ(garbage, test::ReadFile(machine));
    EXPECT_EQ(garbage, test::ReadFile(user));

    // A user store with records, locked by another connection: the key counts as absent.
    fs::remove(user);
    registry = CRegistry::Instance();
    ASSERT_TRUE(registry->CreateKey());
    ASSERT_TRUE(registry->WriteSetupPath(u"C:\\Halvex\\RUDorezod"));
    CRegistry::Destroy();
    const std::string before = test::ReadFile(user);
    {
        RawStore lock(user);
        ASSERT_TRUE(lock.Exec("BEGIN EXCLUSIVE"));
        registry = CRegistry::Instance();
        EXPECT_FALSE(registry->IsOpen());
        EXPECT_FALSE(registry->CreateKey());
        CRegistry::Destroy();
    }
    EXPECT_EQ(before, test::ReadFile(user));
    registry = CRegistry::Instance();
    WString path;
    EXPECT_TRUE(registry->ReadSetupPath(path));
    EXPECT_EQ(u"C:\\Halvex\\RUDorezod", path);
    EXPECT_EQ(garbage, test::ReadFile(machine));
}

TEST_F(RegistryRecords, AValueWriteThatFailsIsReportedAsFailure) {
    ASSERT_TRUE(HasAdminRights());  // sets the store up
    {
        RawStore store(settings.root().path() / "machine.db");
        ASSERT_TRUE(store.Exec("CREATE TRIGGER refuse BEFORE INSERT ON registry_values"
                               " BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    }
    EXPECT_FALSE(WriteVolatileMarker());
    EXPECT_TRUE(test::KeyExists(kMachine, kMarkerRegistryKey));
    CRegistry* registry = CRegistry::Instance();
    ASSERT_TRUE(registry->CreateKey());
    EXPECT_FALSE(registry->WriteSetupPath(u"C:\\x"));
    EXPECT_FALSE(registry->WriteVersion(u"quillo", u"1"));
    WString path;
    EXPECT_FALSE(registry->ReadSetupPath(path));
}

// Another process writing the machine store for a moment: this one still has its
// administrator rights (the store's writability is not tested by taking its lock) and
// its writes wait for the other's. Then both write at once, and every record is kept.
TEST_F(RegistryRecords, TwoProcessesShareOneStore) {
    ASSERT_TRUE(HasAdminRights());  // the store exists and is set up
    const fs::path machine = settings.root().path() / "machine.db";
    int ready[2];
    ASSERT_EQ(0, pipe(ready));
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        RawStore store(machine);
        const bool locked = store.Exec("BEGIN IMMEDIATE") &&
                            store.Exec("INSERT INTO registry_keys(parent, name, folded) VALUES(1, 'other', 'OTHER')");
        const char byte = locked ? 1 : 0;
        if (write(ready[1], &byte, 1) != 1) _exit(2);
        usleep(1500 * 1000);
        _exit(locked && store.Exec("COMMIT") ? 0 : 3);
    }
    char byte = 0;
    ASSERT_EQ(1, read(ready[0], &byte, 1));
    ASSERT_EQ(1, byte);
    EXPECT_TRUE(HasAdminRights());
    CRegistry* registry = CRegistry::Instance();
    EXPECT_TRUE(registry->CreateKey());
    EXPECT_TRUE(registry->WriteVersion(u"waited", u"1"));
    int status = 0;
    ASSERT_EQ(holder, waitpid(holder, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(test::KeyExists(kMachine, u"other"));

    CRegistry::Destroy();  // no connection is carried into the child
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        CRegistry* own = CRegistry::Instance();
        bool ok = own->CreateKey();
        for (int i = 0; ok && i < 40; ++i) ok = own->WriteVersion(u"child" + W(std::to_string(i)), u"c");
        _exit(ok ? 0 : 1);
    }
    registry = CRegistry::Instance();
    for (int i = 0; i < 40; ++i) EXPECT_TRUE(registry->WriteVersion(u"parent" + W(std::to_string(i)), u"p")) << i;
    ASSERT_EQ(writer, waitpid(writer, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int i = 0; i < 40; ++i) {
        EXPECT_TRUE(registry->HasPlugin(u"child" + W(std::to_string(i)))) << i;
        EXPECT_TRUE(registry->HasPlugin(u"parent" + W(std::to_string(i)))) << i;
    }
    close(ready[0]);
    close(ready[1]);
}

// A link planted at a store's place is not followed: the store counts as unusable and
// the file it points to stays as it was. A store in a folder reached through a link is
// used as usual.
TEST_F(RegistryRecords, AStoreThatIsALinkIsNotOpened) {
    const fs::path outside = settings.root().path() / "outside.db";
    {
        RawStore store(outside);
        ASSERT_TRUE(store.Exec("CREATE TABLE t(x)"));
    }
    const std::string before = test::ReadFile(outside);
    fs::create_symlink(outside, settings.root().path() / "machine.db");
    EXPECT_FALSE(HasAdminRights());
    EXPECT_FALSE(WriteVolatileMarker());
    EXPECT_EQ(before, test::ReadFile(outside));

    fs::create_directories(settings.root().path() / "real");
    fs::create_directory_symlink(settings.root().path() / "real", settings.root().path() / "linked");
    test::ScopedEnv machine("HALVEX_MACHINE_REGISTRY", (settings.root().path() / "linked" / "machine.db").string());
    EXPECT_TRUE(HasAdminRights());
    EXPECT_TRUE(fs::exists(settings.root().path() / "real" / "machine.db"));
}
#endif

}  // namespace
}  // namespace halvex
