/*
 * Compares WideFoldCrc32 with zlib's crc32 over chosen lengths, start offsets and starting CRCs,
 * then over a known value and long runs of one byte.
 */
#include "engine/crc_fold.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

namespace halvex {
namespace {

TEST(WideFoldCrc32, MatchesZlibAtEveryEdge) {
    if (!WideFoldSupported()) GTEST_SKIP() << "this CPU has no VPCLMULQDQ with AVX2";
    // The 64 spare bytes keep the longest length inside the buffer from the furthest start, 31.
    std::vector<unsigned char> data((1 << 20) + 64);
    std::mt19937 random(3);
    for (unsigned char& byte : data) byte = static_cast<unsigned char>(random());
    // Below two folding steps (zlib alone), exactly two, a step and a tail, up to and past
    // where fetching ahead stops, and a large buffer.
    const std::size_t lengths[] = {0, 1, 255, 256, 257, 383, 2048 + 128, 2048 + 256 + 1, 4095, 1 << 20};
    const std::size_t starts[] = {0, 1, 31};
    // The second value is the CRC of "123456789", as if the data continued after those nine bytes.
    const uint32_t before[] = {0, 0xCBF43926u};
    for (std::size_t length : lengths)
        for (std::size_t start : starts)
            for (uint32_t crc : before) {
                const auto expected = static_cast<uint32_t>(crc32(crc, data.data() + start, static_cast<uInt>(length)));
                EXPECT_EQ(WideFoldCrc32(crc, data.data() + start, length), expected)
                    << "length " << length << " start " << start << " crc " << crc;
            }
}

TEST(WideFoldCrc32, KnownValueAndRunsOfEqualBytes) {
    EXPECT_EQ(WideFoldCrc32(0, "123456789", 9), 0xCBF43926u);
    for (unsigned char fill : {0x00, 0xFF}) {
        // In a run of zeros only the inverted starting value shapes the CRC, so losing it would
        // show.
        const std::vector<unsigned char> run(100000, fill);
        EXPECT_EQ(WideFoldCrc32(0, run.data(), run.size()), crc32(0, run.data(), static_cast<uInt>(run.size())))
            << int(fill);
    }
}

}  // namespace
}  // namespace halvex
