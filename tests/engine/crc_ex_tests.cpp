#include "engine/crc_ex.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <random>

#include "platform/path.h"
#include "tests/support/test_support.h"

namespace halvex {
namespace {

namespace fs = std::filesystem;

TEST(CrcEx, TableIsTheReflectedCrc32Table) {
    CRC_Ex crc;
    EXPECT_EQ(crc.Table()[1], 0x77073096u);
    const z_crc_t* zlibTable = get_crc_table();
    for (int i = 0; i < 256; ++i) EXPECT_EQ(crc.Table()[i], zlibTable[i]) << i;
}

TEST(CrcEx, KnownValues) {
    CRC_Ex crc;
    EXPECT_EQ(crc.Compute("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(crc.Compute("abc", 3), 0x352441C2u);
    EXPECT_EQ(crc.Compute("", 0), 0u);
}

class CrcFileTest : public ::testing::Test {
protected:
    fs::path Posix(const std::string& name) const { return settings_.root().path() / name; }
    WString Win(const std::string& name) const { return FromPosixPath(Posix(name).string()); }
    test::IsolatedSettings settings_;
};

TEST_F(CrcFileTest, FilesAndUnreadablePaths) {
    test::WriteFile(Posix("digits"), "123456789");
    test::WriteFile(Posix("abc"), "abc");
    test::WriteFile(Posix("empty"), "");
    fs::create_directories(Posix("folder"));
    CRC_Ex crc;
    EXPECT_EQ(crc.FileCrc(Win("digits")), 0xCBF43926u);
    EXPECT_EQ(crc.FileCrc(Win("abc")), 0x352441C2u);
    EXPECT_EQ(crc.FileCrc(Win("empty")), 0u);
    EXPECT_EQ(crc.FileCrc(Win("missing")), 0u);
    EXPECT_EQ(crc.FileCrc(Win("folder")), 0u);

    EXPECT_TRUE(crc.CheckFile(Win("abc"), 0x352441C2u));
    EXPECT_FALSE(crc.CheckFile(Win("abc"), 0x352441C3u));
    EXPECT_TRUE(crc.CheckFile(Win("empty"), 0));
    EXPECT_FALSE(crc.CheckFile(Win("missing"), 0));
}

TEST_F(CrcFileTest, FileLargerThanABlockMatchesZlib) {
    std::string data(5 * 1024 * 1024 + 17, '\0');
    std::mt19937 random(7);
    for (char& c : data) c = static_cast<char>(random());
    test::WriteFile(Posix("big"), data);
    const uLong expected = crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
    EXPECT_EQ(CRC_Ex().FileCrc(Win("big")), expected);
}

TEST_F(CrcFileTest, LargeFileReadInTwoHalvesMatchesZlib) {
    // Large files are read by two readers; an odd size puts the join off any block edge.
    std::string data(24 * 1024 * 1024 + 333, '\0');
    std::mt19937 random(11);
    for (char& c : data) c = static_cast<char>(random());
    test::WriteFile(Posix("large"), data);
    const uLong expected = crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
    CRC_Ex crc;
    EXPECT_EQ(crc.FileCrc(Win("large")), expected);
    EXPECT_TRUE(crc.CheckFile(Win("large"), static_cast<uint32_t>(expected)));
    EXPECT_FALSE(crc.CheckFile(Win("large"), static_cast<uint32_t>(expected) ^ 1u));
}

// CRC-32 of `length` zero bytes, built by doubling with zlib's combine.
uLong ZeroCrc(z_off64_t length) {
    const Bytef zero = 0;
    uLong result = 0;
    z_off64_t have = 0;
    uLong piece = crc32(0, &zero, 1);
    for (z_off64_t size = 1; size <= length; size *= 2) {
        if (length & size) {
            result = have == 0 ? piece : crc32_combine64(result, piece, size);
            have += size;
        }
        piece = crc32_combine64(piece, piece, size);
    }
    return result;
}

TEST_F(CrcFileTest, FilesOf4GiBAndMoreAreReadToTheEnd) {
    // A sparse file: 4 GiB of zeros, then "abc".
    const z_off64_t zeros = z_off64_t(1) << 32;
    const int fd = ::open(Posix("huge").c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "abc", 3, zeros), 3);
    ::close(fd);
    const uLong expected = crc32_combine64(ZeroCrc(zeros), crc32(0, reinterpret_cast<const Bytef*>("abc"), 3), 3);
    CRC_Ex crc;
    EXPECT_EQ(crc.FileCrc(Win("huge")), expected);
    EXPECT_TRUE(crc.CheckFile(Win("huge"), static_cast<uint32_t>(expected)));
}

}  // namespace
}  // namespace halvex
