#include "platform/mapped_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/path.h"
#include "tests/support/test_support.h"

namespace halvex {
namespace {

class MappedFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        for (std::size_t i = 0; i < 3 * page_ + 123; ++i) data_ += static_cast<char>('a' + i * 7 % 26);
        test::WriteFile(Posix("data"), data_);
    }
    std::string Posix(const std::string& name) const { return (dir_.path() / name).string(); }
    WString Win(const std::string& name) const { return FromPosixPath(Posix(name)); }

    test::TempDir dir_;
    std::size_t page_ = 0;
    std::string data_;
};

TEST_F(MappedFileTest, RangesArriveWholeAndInOrderFromAnyOffset) {
    struct Case {
        uint64_t offset;
        uint64_t length;
        std::size_t window;
    };
    const std::size_t size = data_.size();
    const Case cases[] = {
        {0, size, 1 << 20},                         // one window
        {0, size, page_},                           // window edges on page edges
        {page_ + 5, size - page_ - 5, page_ + 1},  // neither start nor windows on a page edge
        {size - 1, 1, page_},                       // the last byte alone
    };
    for (const Case& c : cases) {
        std::string seen;
        std::size_t largest = 0;
        const MappedRead read = ReadMapped(Win("data"), c.offset, c.length, c.window,
                                           [&](const unsigned char* bytes, std::size_t length) {
                                               seen.append(reinterpret_cast<const char*>(bytes), length);
                                               if (length > largest) largest = length;
                                           });
        EXPECT_EQ(read, MappedRead::Done) << c.offset;
        EXPECT_EQ(seen, data_.substr(c.offset, c.length)) << c.offset;
        EXPECT_LE(largest, c.window) << c.offset;
    }
}

TEST_F(MappedFileTest, WhatCannotBeReadWholeFails) {
    std::filesystem::create_directories(Posix("folder"));
    test::WriteFile(Posix("empty"), "");
    int calls = 0;
    const auto count = [&calls](const unsigned char*, std::size_t) { ++calls; };
    EXPECT_EQ(ReadMapped(Win("missing"), 0, 1, page_, count), MappedRead::Failed);
    EXPECT_EQ(ReadMapped(Win("folder"), 0, 0, page_, count), MappedRead::Failed);
    EXPECT_EQ(ReadMapped(Win("data"), 0, data_.size() + 1, page_, count), MappedRead::Failed);
    EXPECT_EQ(ReadMapped(Win("data"), data_.size() + 1, 0, page_, count), MappedRead::Failed);
    EXPECT_EQ(ReadMapped(Win("empty"), 0, 0, page_, count), MappedRead::Done);
    EXPECT_EQ(calls, 0);
}

// The file is cut to nothing while its first window is mapped, and the consumer then
// touches a page that is gone: the read fails instead of ending the process, twice in a
// row (the second shows the bus error is caught again after the first).
TEST_F(MappedFileTest, FileCutShortWhileMappedFails) {
    const int writer = open(Posix("data").c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    for (int round = 0; round < 2; ++round) {
        test::WriteFile(Posix("data"), data_);
        int calls = 0;
        volatile unsigned char last = 0;
        const MappedRead read = ReadMapped(Win("data"), 0, data_.size(), 2 * page_,
                                           [&](const unsigned char* bytes, std::size_t length) {
                                               ++calls;
                                               if (ftruncate(writer, 0) != 0) std::abort();
                                               last = bytes[length - 1];
                                           });
        EXPECT_EQ(read, MappedRead::Failed) << round;
        EXPECT_EQ(calls, 1) << round;
    }
    close(writer);
}

// A bus error outside a mapped read still ends the process.
TEST_F(MappedFileTest, OtherBusErrorsStillEndTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto touchCutFile = [this] {
        ReadMapped(Win("data"), 0, 1, page_, [](const unsigned char*, std::size_t) {});
        const int file = open(Posix("data").c_str(), O_RDWR);
        void* mapped = mmap(nullptr, page_, PROT_READ, MAP_SHARED, file, 0);
        if (file < 0 || mapped == MAP_FAILED || ftruncate(file, 0) != 0) std::_Exit(0);
        volatile unsigned char byte = *static_cast<const unsigned char*>(mapped);
        (void)byte;
        std::_Exit(0);
    };
    // Killed by SIGBUS, or ended by a sanitizer's report of it: anything but going on.
    EXPECT_EXIT(touchCutFile(), [](int status) { return !(WIFEXITED(status) && WEXITSTATUS(status) == 0); }, "");
}

}  // namespace
}  // namespace halvex
