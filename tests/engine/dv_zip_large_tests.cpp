// The archive of a file past 4 GiB: a long test of its own (label "long").
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/dv_zip.h"
#include "platform/path.h"
#include "tests/engine/zip_fixture.h"
#include "tests/support/test_support.h"

namespace halvex {
namespace {

using test::LayoutOf;
using test::LeAt;
using test::ReadFile;
using test::Zip64Parts;
namespace fs = std::filesystem;

// A file past 4 GiB through our own writer and back: zip64 sizes in both headers. The
// source is sparse (zeros between a head and a tail), so the archive stays small; the
// unpacking checks the bytes against the recorded CRC-32, which must be the source's.
TEST(LargeArchive, FileOverFourGiBRoundTrips) {
    test::IsolatedSettings settings;
    const auto Posix = [&](const char* name) { return settings.root().path() / name; };
    const auto Win = [&](const char* name) { return WindowsPathOf(Posix(name)); };
    const std::string head = "head of a large file";
    const std::string tail = "and its tail";
    const uint64_t size = (uint64_t{1} << 32) + (uint64_t{1} << 20);
    fs::create_directories(Posix("src"));
    fs::create_directories(Posix("out"));
    {
        std::ofstream source(Posix("src/big.bin"), std::ios::binary);
        source.write(head.data(), static_cast<std::streamsize>(head.size()));
        source.seekp(static_cast<std::streamoff>(size - tail.size()));
        source.write(tail.data(), static_cast<std::streamsize>(tail.size()));
        ASSERT_TRUE(source.flush());
    }
    ASSERT_EQ(size, fs::file_size(Posix("src/big.bin")));
    CDVZipImp zip;
    ASSERT_TRUE(zip.Zip(Win("big.bin.acm"), Win("src/big.bin")));
    fs::remove(Posix("src/big.bin"));
    const std::string archive = ReadFile(Posix("big.bin.acm"));
    EXPECT_EQ("local central", Zip64Parts(archive));
    // The CRC-32 of head, zeros and tail, from the CRCs of its parts (each short enough
    // for a 32-bit length).
    const std::string block(1 << 20, '\0');
    const auto crcOf = [](const std::string& bytes) {
        return crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
    };
    uLong crc = crcOf(head);
    uint64_t zeros = size - head.size() - tail.size();
    for (; zeros >= block.size(); zeros -= block.size()) crc = crc32_combine(crc, crcOf(block), static_cast<z_off_t>(block.size()));
    crc = crc32_combine(crc, crcOf(block.substr(0, zeros)), static_cast<z_off_t>(zeros));
    crc = crc32_combine(crc, crcOf(tail), static_cast<z_off_t>(tail.size()));
    EXPECT_EQ(crc, LeAt(archive, LayoutOf(archive).central + 16, 4));

    ASSERT_TRUE(zip.Unzip(Win("big.bin.acm"), Win("out/big.bin")));
    EXPECT_EQ(size, fs::file_size(Posix("out/big.bin")));
    std::ifstream unpacked(Posix("out/big.bin"), std::ios::binary);
    std::string ends(head.size(), '\0');
    unpacked.read(ends.data(), static_cast<std::streamsize>(ends.size()));
    EXPECT_EQ(head, ends);
    ends.resize(tail.size());
    unpacked.seekg(static_cast<std::streamoff>(size - tail.size()));
    unpacked.read(ends.data(), static_cast<std::streamsize>(ends.size()));
    EXPECT_EQ(tail, ends);
    unpacked.close();
    fs::remove(Posix("out/big.bin"));
}

}  // namespace
}  // namespace halvex
