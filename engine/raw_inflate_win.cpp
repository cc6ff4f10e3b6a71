#include "engine/raw_inflate.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "engine/crc32.h"

namespace halvex {
namespace {

// Entries up to this size (either recorded size) are inflated whole by libdeflate, about
// twice as fast as zlib's streaming inflater; the buffers stay small beside the 32-bit
// program's address space.
constexpr uint64_t kWholeEntryLimit = 32 << 20;

}  // namespace

struct RawInflater::State {
    // Streaming: zlib, for entries too large to hold.
    z_stream stream{};
    bool streaming = false;
    // Whole: the entry's data gathered in `input`, inflated at once into `output` when it
    // is all there (or no more comes), then handed out from `handedOut` on.
    libdeflate_decompressor* decompressor = nullptr;
    std::vector<unsigned char> input;
    std::vector<unsigned char> output;
    std::size_t expectedInput = 0;
    std::size_t handedOut = 0;
    bool inflated = false;
    uint32_t crc = 0;

    ~State() {
        if (streaming) inflateEnd(&stream);
        if (decompressor != nullptr) libdeflate_free_decompressor(decompressor);
    }

    bool StartWhole(uint64_t compressedSize, uint64_t uncompressedSize) {
        if (compressedSize > kWholeEntryLimit || uncompressedSize > kWholeEntryLimit) return false;
        decompressor = libdeflate_alloc_decompressor();
        if (decompressor == nullptr) return false;
        try {
            input.reserve(static_cast<std::size_t>(compressedSize));
            // One byte more than recorded, so that an entry that inflates to more than
            // its recorded size is seen as such.
            output.resize(static_cast<std::size_t>(uncompressedSize) + 1);
        } catch (const std::bad_alloc&) {
            return false;
        }
        expectedInput = static_cast<std::size_t>(compressedSize);
        return true;
    }

    // Negative window bits: raw deflate, the way ZIP stores it.
    bool StartStreaming() {
        streaming = inflateInit2(&stream, -MAX_WBITS) == Z_OK;
        return streaming;
    }

    Result InflateWhole(std::span<const unsigned char>& given, std::span<unsigned char> out, std::size_t& produced) {
        if (!inflated) {
            const std::size_t take = std::min(given.size(), expectedInput - std::min(expectedInput, input.size()));
            input.insert(input.end(), given.begin(), given.begin() + static_cast<std::ptrdiff_t>(take));
            given = given.subspan(take);
            // More of the entry to come: nothing to hand out yet.
            if (input.size() < expectedInput && take > 0) return Result::More;
            std::size_t used = 0;
            std::size_t made = 0;
            if (libdeflate_deflate_decompress_ex(decompressor, input.data(), input.size(), output.data(), output.size(),
                                                 &used, &made) != LIBDEFLATE_SUCCESS ||
                made == output.size())
                return Result::Error;
            output.resize(made);
            inflated = true;
        }
        produced = std::min(out.size(), output.size() - handedOut);
        std::memcpy(out.data(), output.data() + handedOut, produced);
        crc = Crc32(crc, out.data(), produced);
        handedOut += produced;
        return handedOut == output.size() ? Result::End : Result::More;
    }

    Result InflateStreaming(std::span<const unsigned char>& given, std::span<unsigned char> out,
                            std::size_t& produced) {
        stream.next_in = const_cast<Bytef*>(given.data());
        stream.avail_in = static_cast<uInt>(given.size());
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(out.size());
        const int result = inflate(&stream, Z_NO_FLUSH);
        produced = out.size() - stream.avail_out;
        given = given.last(stream.avail_in);
        crc = Crc32(crc, out.data(), produced);
        // Z_BUF_ERROR only says no progress was possible; the caller sees that from what
        // was taken in and produced.
        if (result == Z_STREAM_END) return Result::End;
        return result == Z_OK || result == Z_BUF_ERROR ? Result::More : Result::Error;
    }
};

RawInflater::RawInflater(uint64_t compressedSize, uint64_t uncompressedSize) : state_(new (std::nothrow) State) {
    if (state_ && !state_->StartWhole(compressedSize, uncompressedSize)) {
        state_.reset(new (std::nothrow) State);
        if (state_ && !state_->StartStreaming()) state_.reset();
    }
}

RawInflater::~RawInflater() = default;

bool RawInflater::ready() const { return state_ != nullptr; }

RawInflater::Result RawInflater::Inflate(std::span<const unsigned char>& input, std::span<unsigned char> output,
                                         std::size_t& produced) {
    produced = 0;
    return state_->streaming ? state_->InflateStreaming(input, output, produced)
                             : state_->InflateWhole(input, output, produced);
}

uint32_t RawInflater::crc() const { return state_->crc; }

}  // namespace halvex
