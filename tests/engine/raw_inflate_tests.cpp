#include "engine/raw_inflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace halvex {
namespace {

using Bytes = std::vector<unsigned char>;

// Text-like bytes that deflate well, then random ones that do not: more than one output
// block either way.
Bytes Plain() {
    Bytes bytes;
    std::mt19937 random(7);
    const std::string words[] = {"update ", "plug-in ", "archive ", "manifest ", "\n"};
    while (bytes.size() < 200 * 1024) {
        const std::string& word = words[random() % 5];
        bytes.insert(bytes.end(), word.begin(), word.end());
    }
    for (int i = 0; i < 100 * 1024; ++i) bytes.push_back(static_cast<unsigned char>(random()));
    return bytes;
}

// Raw deflate (no header), as ZIP entries hold it.
Bytes Deflated(const Bytes& plain) {
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    Bytes out(deflateBound(&stream, static_cast<uLong>(plain.size())));
    stream.next_in = const_cast<Bytef*>(plain.data());
    stream.avail_in = static_cast<uInt>(plain.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

struct Outcome {
    RawInflater::Result last;
    Bytes produced;
    uint32_t crc;
};

// Feeds `data` in pieces of `piece` bytes into 64 KiB output blocks, as the unpacker does:
// until the end or an error, or until no input is left and nothing more comes out.
Outcome Feed(const Bytes& data, std::size_t piece, uint64_t recordedCompressed, uint64_t recordedPlain) {
    RawInflater inflater(recordedCompressed, recordedPlain);
    EXPECT_TRUE(inflater.ready());
    Outcome outcome{RawInflater::Result::More, {}, 0};
    Bytes block(64 * 1024);
    std::size_t at = 0;
    std::span<const unsigned char> input;
    for (;;) {
        if (input.empty() && at < data.size()) {
            const std::size_t take = std::min(piece, data.size() - at);
            input = std::span<const unsigned char>(data.data() + at, take);
            at += take;
        }
        std::size_t produced = 0;
        outcome.last = inflater.Inflate(input, block, produced);
        outcome.produced.insert(outcome.produced.end(), block.begin(), block.begin() + static_cast<long>(produced));
        if (outcome.last != RawInflater::Result::More) break;
        if (at == data.size() && input.empty() && produced == 0) break;
    }
    outcome.crc = inflater.crc();
    return outcome;
}

uint32_t ZlibCrc(const Bytes& bytes) {
    return static_cast<uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
}

// The recorded sizes as the archive has them, and ones too large to hold in memory (which
// an inflater that would take the entry whole streams instead); the input in one piece
// and in small ones.
struct Way {
    const char* name;
    std::size_t piece;
    bool recordedHuge;
};
constexpr Way kWays[] = {
    {"whole, recorded sizes", 1 << 30, false},
    {"pieces of 4 KiB, recorded sizes", 4096, false},
    {"pieces of 4 KiB, huge recorded sizes", 4096, true},
    {"whole, huge recorded sizes", 1 << 30, true},
};
constexpr uint64_t kHuge = uint64_t{3} << 30;

// The deflate stream alone, and followed by bytes that are not part of it (the inflater
// stops at the stream's end).
TEST(RawInflater, InflatesWithTheCrcOfWhatItMade) {
    const Bytes plain = Plain();
    const Bytes deflated = Deflated(plain);
    Bytes trailed = deflated;
    trailed.insert(trailed.end(), 1000, 0xAB);
    for (const Bytes* data : {&deflated, static_cast<const Bytes*>(&trailed)})
        for (const Way& feed : kWays) {
            SCOPED_TRACE(std::string(feed.name) + (data == &trailed ? ", trailing bytes" : ""));
            const Outcome outcome = Feed(*data, feed.piece, feed.recordedHuge ? kHuge : data->size(),
                                         feed.recordedHuge ? kHuge : plain.size());
            EXPECT_EQ(outcome.last, RawInflater::Result::End);
            EXPECT_TRUE(outcome.produced == plain) << outcome.produced.size() << " bytes made";
            EXPECT_EQ(outcome.crc, ZlibCrc(plain));
        }
}

// Recorded sizes that lie, a cut stream and bytes that are not deflate: none of them may
// end as a complete entry of its recorded size with the right CRC.
TEST(RawInflater, NeverPassesOffBadDataAsTheRecordedEntry) {
    const Bytes plain = Plain();
    const Bytes deflated = Deflated(plain);
    const Bytes cut(deflated.begin(), deflated.begin() + static_cast<long>(deflated.size() / 2));
    Bytes garbage(deflated.size());
    std::mt19937 random(11);
    for (unsigned char& byte : garbage) byte = static_cast<unsigned char>(random());
    garbage[0] = 0x07;  // BTYPE 3: a block type deflate does not have
    const struct {
        const char* name;
        const Bytes& data;
        uint64_t recordedCompressed;
        uint64_t recordedPlain;
    } cases[] = {
        {"recorded shorter than it inflates", deflated, deflated.size(), plain.size() - 1000},
        {"recorded longer than it inflates", deflated, deflated.size(), plain.size() + 1000},
        {"cut in half", cut, deflated.size(), plain.size()},
        {"not deflate", garbage, garbage.size(), plain.size()},
    };
    for (const auto& c : cases)
        for (std::size_t piece : {std::size_t{4096}, std::size_t{1} << 30}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            const Outcome outcome = Feed(c.data, piece, c.recordedCompressed, c.recordedPlain);
            const bool complete = outcome.last == RawInflater::Result::End &&
                                  outcome.produced.size() == c.recordedPlain && outcome.crc == ZlibCrc(plain);
            EXPECT_FALSE(complete);
            // What came out is the start of the plain bytes, never anything else.
            if (outcome.last != RawInflater::Result::Error) {
                ASSERT_LE(outcome.produced.size(), plain.size());
                EXPECT_TRUE(std::equal(outcome.produced.begin(), outcome.produced.end(), plain.begin()));
            }
        }
}

}  // namespace
}  // namespace halvex
