#include "engine/raw_inflate.h"

#include <zlib.h>

#include <new>

namespace halvex {

struct RawInflater::State {
    z_stream stream{};
    uint32_t crc = 0;
};

RawInflater::RawInflater() : state_(new (std::nothrow) State) {
    // Negative window bits: raw deflate, the way ZIP stores it.
    if (state_ && inflateInit2(&state_->stream, -MAX_WBITS) != Z_OK) state_.reset();
}

RawInflater::~RawInflater() {
    if (state_) inflateEnd(&state_->stream);
}

bool RawInflater::ready() const { return state_ != nullptr; }

RawInflater::Result RawInflater::Inflate(std::span<const unsigned char>& input, std::span<unsigned char> output,
                                         std::size_t& produced) {
    z_stream& stream = state_->stream;
    stream.next_in = const_cast<Bytef*>(input.data());
    stream.avail_in = static_cast<uInt>(input.size());
    stream.next_out = output.data();
    stream.avail_out = static_cast<uInt>(output.size());
    const int result = inflate(&stream, Z_NO_FLUSH);
    produced = output.size() - stream.avail_out;
    input = input.last(stream.avail_in);
    state_->crc = static_cast<uint32_t>(crc32_z(state_->crc, output.data(), produced));
    // Z_BUF_ERROR only says no progress was possible; the caller sees that from what
    // was taken in and produced.
    if (result == Z_STREAM_END) return Result::End;
    return result == Z_OK || result == Z_BUF_ERROR ? Result::More : Result::Error;
}

uint32_t RawInflater::crc() const { return state_->crc; }

}  // namespace halvex
