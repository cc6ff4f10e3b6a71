/*
 * Exercises the registry calls directly, below the layer that records paths and versions. A test
 * sets up its isolated settings before the first registry call, then opens or creates a key under
 * a root, works through that handle and closes it before reusing the variable. Raw reads and
 * writes from the support header stand in where only the stored bytes matter. The checks cover
 * error codes, name matching, volatile keys, names that look like SQL, nested settings and listing
 * during concurrent writes.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "platform/registry.h"
#include "tests/config/registry_test_support.h"
#include "tests/support/test_support.h"

namespace halvex {
namespace {

using test::Root;

TEST(RegistryStore, KeysAndValuesAsTheWindowsCalls) {
    test::IsolatedSettings settings;
    const RegistryRoot user = RegistryRoot::CurrentUser;

    // A missing store holds no key.
    RegistryKey key = nullptr;
    EXPECT_EQ(kErrorFileNotFound, RegistryOpenKey(Root(user), u"SOFTWARE\\Vendor", kKeyRead, &key));

    // Both missing levels, Vendor and App, are made by this one call, which the listing of
    // SOFTWARE further down relies on.
    ASSERT_EQ(kErrorSuccess,
              RegistryCreateKey(Root(user), u"SOFTWARE\\Vendor\\App", kRegOptionNonVolatile, kKeyAllAccess, &key));
    const uint8_t data[] = {'a', 0, 'b', 0};
    EXPECT_EQ(kErrorSuccess, RegistrySetValue(key, u"Name", kRegSz, data, sizeof data));
    RegistryCloseKey(key);

    // Names compare without regard to ASCII case and keep their first spelling.
    ASSERT_EQ(kErrorSuccess, RegistryOpenKey(Root(user), u"software\\VENDOR\\app", kKeyRead, &key));
    // Two bytes of room for a four-byte value: the call must refuse with kErrorMoreData and still
    // report the needed size, 4, so that a caller can retry with a larger buffer.
    uint8_t small[2];
    uint32_t bytes = sizeof small;
    uint32_t type = kRegNone;
    EXPECT_EQ(kErrorMoreData, RegistryQueryValue(key, u"NAME", &type, small, &bytes));
    EXPECT_EQ(4u, bytes);
    uint8_t room[8] = {};
    // The size is both input and output. It holds 4 from the refused call, so it is set to the
    // room's 8 before the retry and must come back as 4, the length of the data rather than of the
    // buffer.
    bytes = sizeof room;
    EXPECT_EQ(kErrorSuccess, RegistryQueryValue(key, u"name", &type, room, &bytes));
    EXPECT_EQ(4u, bytes);
    EXPECT_EQ(kRegSz, type);
    EXPECT_EQ(0, std::memcmp(room, data, sizeof data));
    EXPECT_EQ(kErrorFileNotFound, RegistryQueryValue(key, u"other", &type, room, &bytes));
    // A handle opened for reading does not write.
    EXPECT_EQ(kErrorAccessDenied, RegistrySetValue(key, u"Name", kRegSz, data, sizeof data));
    std::vector<RegistryValue> values;
    EXPECT_EQ(kErrorSuccess, RegistryEnumValues(key, values));
    ASSERT_EQ(1u, values.size());
    EXPECT_EQ(u"Name", values[0].name);
    RegistryCloseKey(key);

    // Only direct children are listed, so App, one level further down, must not appear. Vendor
    // comes back in the spelling of its creation although it was since opened as VENDOR.
    ASSERT_EQ(kErrorSuccess, RegistryOpenKey(Root(user), u"SOFTWARE", kKeyRead, &key));
    std::vector<WString> names;
    EXPECT_EQ(kErrorSuccess, RegistryEnumKeys(key, names));
    EXPECT_EQ((std::vector<WString>{u"Vendor"}), names);
    RegistryCloseKey(key);

    // An empty name between two separators, or before a leading one, is a malformed path and not a
    // missing key, hence a different error from the one for the absent Vendor above.
    EXPECT_EQ(kErrorBadPathname, RegistryOpenKey(Root(user), u"SOFTWARE\\\\Vendor", kKeyRead, &key));
    EXPECT_EQ(kErrorBadPathname,
              RegistryCreateKey(Root(user), u"\\SOFTWARE", kRegOptionNonVolatile, kKeyAllAccess, &key));

    // Every key a volatile create makes is volatile; a lasting key cannot go below one.
    ASSERT_EQ(kErrorSuccess, RegistryCreateKey(Root(user), u"SOFTWARE\\Run\\Marker", kRegOptionVolatile,
                                               kKeyAllAccess, &key));
    // Both creates that receive this handle must fail, so it is never closed.
    RegistryKey child = nullptr;
    EXPECT_EQ(kErrorChildMustBeVolatile, RegistryCreateKey(key, u"Lasting", kRegOptionNonVolatile, kKeyAllAccess, &child));
    RegistryCloseKey(key);
    // Run was not the key asked for; it was made on the way to Marker. It must refuse a lasting
    // child just as Marker does, which shows that the volatile option reached the intermediate
    // key.
    ASSERT_EQ(kErrorSuccess, RegistryOpenKey(Root(user), u"SOFTWARE\\Run", kKeyAllAccess, &key));
    EXPECT_EQ(kErrorChildMustBeVolatile, RegistryCreateKey(key, u"Lasting", kRegOptionNonVolatile, kKeyAllAccess, &child));
    RegistryCloseKey(key);
#ifndef _WIN32
    {
        // A different boot identity stands in for a restart. Run disappears with its volatile
        // subtree, while Vendor\App, made with the lasting option in the same store, remains.
        test::ScopedEnv boot("HALVEX_BOOT_ID", "another-boot");
        EXPECT_FALSE(test::KeyExists(user, u"SOFTWARE\\Run"));
        EXPECT_TRUE(test::KeyExists(user, u"SOFTWARE\\Vendor\\App"));
    }
#endif
}

TEST(RegistryStore, NamesAreDataNeverStatementText) {
    test::IsolatedSettings settings;
    const RegistryRoot user = RegistryRoot::CurrentUser;
    // Quotes that would end an SQL literal, LIKE and GLOB wildcards, a numbered parameter and
    // non-ASCII text. Each string serves as key name, value name and data at once, so a mix-up at
    // any of the three places shows.
    const WString names[] = {
        u"x'); DROP TABLE registry_keys; --", u"\"; DELETE FROM registry_values; --", u"%", u"_", u"*", u"?1",
        u"\u4E2D\u6587",
    };
    // All names are written before the first is read back, so a name that damaged an earlier
    // record, or matched it as a pattern, is caught by the second loop.
    for (const WString& name : names)
        ASSERT_TRUE(test::WriteRaw(user, u"SOFTWARE\\" + name, name, test::Utf16Le(name))) << Utf16ToUtf8(name);
    for (const WString& name : names) {
        auto data = test::ReadRaw(user, u"SOFTWARE\\" + name, name);
        ASSERT_TRUE(data.has_value()) << Utf16ToUtf8(name);
        EXPECT_EQ(test::Utf16Le(name), *data);
    }
    // Patterns match nothing but themselves.
    EXPECT_FALSE(test::KeyExists(user, u"SOFTWARE\\a"));
    // The key % exists but its only value is also named %, so x is found only if the stored name
    // is taken as a pattern.
    EXPECT_FALSE(test::ReadRaw(user, u"SOFTWARE\\%", u"x").has_value());
}

// Settings made while others live (a fixture's and a test's own) leave the outer ones'
// registry in place when they end.
TEST(RegistryStore, InnerSettingsKeepTheOuterRegistry) {
    test::IsolatedSettings outer;
    const RegistryRoot machine = RegistryRoot::LocalMachine;
    ASSERT_TRUE(test::WriteRaw(machine, u"SOFTWARE\\Outer", u"v", test::Utf16Le(u"1")));
    { test::IsolatedSettings inner; }
    EXPECT_EQ(test::Utf16Le(u"1"), test::ReadRaw(machine, u"SOFTWARE\\Outer", u"v"));
    // A second write through the same path shows that the outer store still takes changes after
    // the inner settings ended, not just that old data can be read.
    ASSERT_TRUE(test::WriteRaw(machine, u"SOFTWARE\\Outer", u"v", test::Utf16Le(u"2")));
    EXPECT_EQ(test::Utf16Le(u"2"), test::ReadRaw(machine, u"SOFTWARE\\Outer", u"v"));
}

// Values that gain data while they are listed (the longest size was taken before, as
// none) are listed whole: with the data they had or with the data they gained.
TEST(RegistryStore, ValuesThatGrowWhileListedAreListedWhole) {
    test::IsolatedSettings settings;
    RegistryKey key = nullptr;
    ASSERT_EQ(kErrorSuccess, RegistryCreateKey(Root(RegistryRoot::CurrentUser), u"SOFTWARE\\Growing",
                                               kRegOptionNonVolatile, kKeyAllAccess, &key));
    const std::vector<uint8_t> grown(4096, 'x');
    // The value starts without data, so a listing that measures first can find a longest size of
    // zero just before the writer stores 4096 bytes.
    ASSERT_EQ(kErrorSuccess, RegistrySetValue(key, u"v", kRegBinary, nullptr, 0));
    std::atomic<bool> stop{false};
    // The writer shares the key handle with the listing loop and flips the value between 4096
    // bytes and none until told to stop.
    std::thread writer([&] {
        for (bool big = true; !stop; big = !big)
            RegistrySetValue(key, u"v", kRegBinary, big ? grown.data() : nullptr, big ? grown.size() : 0);
    });
    for (int round = 0; round < 2000; ++round) {
        std::vector<RegistryValue> values;
        ASSERT_EQ(kErrorSuccess, RegistryEnumValues(key, values));
        ASSERT_EQ(1u, values.size());
        const std::vector<uint8_t>& data = values[0].data;
        // Only the two complete states are valid; a cut-off value, or a full length with other
        // bytes in it, fails here.
        ASSERT_TRUE(data.empty() || data == grown) << data.size() << " bytes";
    }
    // The thread uses both the key and the local buffer, so it is stopped and joined before the
    // handle is closed.
    stop = true;
    writer.join();
    RegistryCloseKey(key);
}

}  // namespace
}  // namespace halvex
