/*
 * Holds CRC_Ex to zlib's results and to fixed check values, first on its table and on bytes in
 * memory, then on files. The file tests write below the root of the fixture's settings object and
 * hand CRC_Ex the Windows form of the same path. Expected values for the large files come from
 * zlib, over the same bytes in memory or, past 4 GiB, joined from the CRCs of the parts.
 */
#include "engine/crc_ex.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <random>

#include "platform/path.h"
#include "tests/support/test_support.h"

namespace halvex {
namespace {

namespace fs = std::filesystem;

TEST(CrcEx, TableIsTheReflectedCrc32Table) {
    CRC_Ex crc;
    // Entry 1 shows the bit order: a table built from the high bit down would hold 0x04C11DB7
    // here.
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
    WString Win(const std::string& name) const { return WindowsPathOf(Posix(name)); }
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
    // A missing file and a folder give 0, the same as an empty file, so the value alone does not
    // tell them apart; CheckFile must, as the last two checks below show.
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
    // The fixed seed repeats the same bytes on each run. Random bytes matter: with equal ones, two
    // halves joined in the wrong order could still give the right CRC.
    std::mt19937 random(11);
    for (char& c : data) c = static_cast<char>(random());
    test::WriteFile(Posix("large"), data);
    const uLong expected = crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
    CRC_Ex crc;
    EXPECT_EQ(crc.FileCrc(Win("large")), expected);
    EXPECT_TRUE(crc.CheckFile(Win("large"), static_cast<uint32_t>(expected)));
    EXPECT_FALSE(crc.CheckFile(Win("large"), static_cast<uint32_t>(expected) ^ 1u));
}

// CRC-32 of `length` zero bytes, built by doubling with zlib's combine operators, whose
// lengths stay within a 32-bit z_off_t (the Windows form's).
uLong ZeroCrc(uint64_t length) {
    const Bytef zero = 0;
    uLong result = 0;
    bool have = false;
    uLong piece = crc32(0, &zero, 1);    // of `size` zeros
    uLong shift = crc32_combine_gen(1);  // appends `size` bytes
    // Each set bit of `length` appends one piece: for 5 (binary 101) the result takes 1 zero,
    // skips 2, then appends 4.
    for (uint64_t size = 1; size <= length; size *= 2) {
        if (length & size) {
            result = have ? crc32_combine_op(result, piece, shift) : piece;
            have = true;
        }
        // Doubling the piece needs the operator for the old `size`, so it comes before the
        // operator itself is squared.
        piece = crc32_combine_op(piece, piece, shift);
        shift = crc32_combine_op(shift, 0, shift);
    }
    return result;
}

TEST_F(CrcFileTest, FilesOf4GiBAndMoreAreReadToTheEnd) {
    // A sparse file: 4 GiB of zeros, then "abc".
    const uint64_t zeros = uint64_t(1) << 32;
    {
        std::ofstream huge(Posix("huge"), std::ios::binary);
        // Seeking past the end leaves the hole; the flush makes a failed write show here.
        ASSERT_TRUE(huge.seekp(static_cast<std::streamoff>(zeros)).write("abc", 3).flush());
    }
    // A length cut to 32 bits would be 3.
    ASSERT_EQ(zeros + 3, fs::file_size(Posix("huge")));
    const uLong expected =
        crc32_combine_op(ZeroCrc(zeros), crc32(0, reinterpret_cast<const Bytef*>("abc"), 3), crc32_combine_gen(3));
    CRC_Ex crc;
    EXPECT_EQ(crc.FileCrc(Win("huge")), expected);
    EXPECT_TRUE(crc.CheckFile(Win("huge"), static_cast<uint32_t>(expected)));
}

}  // namespace
}  // namespace halvex
