#include "engine/raw_inflate.h"

#include <isa-l/igzip_lib.h>

#include <new>

namespace halvex {

struct RawInflater::State {
    inflate_state isal;
};

// ISA-L streams at its full speed: the recorded sizes are of no use to it.
RawInflater::RawInflater(uint64_t, uint64_t) : state_(new (std::nothrow) State) {
    if (!state_) return;
    isal_inflate_init(&state_->isal);
    state_->isal.crc_flag = ISAL_GZIP_NO_HDR;  // raw deflate, CRC-32 kept as it inflates
}

RawInflater::~RawInflater() = default;

bool RawInflater::ready() const { return state_ != nullptr; }

RawInflater::Result RawInflater::Inflate(std::span<const unsigned char>& input, std::span<unsigned char> output,
                                         std::size_t& produced) {
    inflate_state& state = state_->isal;
    state.next_in = const_cast<unsigned char*>(input.data());
    state.avail_in = static_cast<uint32_t>(input.size());
    state.next_out = output.data();
    state.avail_out = static_cast<uint32_t>(output.size());
    const int result = isal_inflate(&state);
    produced = output.size() - state.avail_out;
    // At the end of the stream ISA-L hands back the bytes its bit buffer read past it, which
    // may count bytes of earlier calls: only this call's input can be given back.
    input = input.last(state.avail_in < input.size() ? state.avail_in : input.size());
    if (result != ISAL_DECOMP_OK) return Result::Error;
    return state.block_state == ISAL_BLOCK_FINISH ? Result::End : Result::More;
}

uint32_t RawInflater::crc() const { return state_->isal.crc; }

}  // namespace halvex
