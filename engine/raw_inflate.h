// The inflater of archive entries: raw deflate data (no zlib or gzip header) inflated as
// it streams, with the CRC-32 of what it produces. ISA-L's inflater on Linux, for speed.
// The Windows form is a 32-bit program, for which ISA-L has no assembly: there an entry
// whose recorded sizes fit in memory is gathered and inflated at once by libdeflate, a
// larger one streams through zlib.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace halvex {

class RawInflater {
public:
    enum class Result { More, End, Error };

    // The sizes the archive records for the entry, which an inflater may use to take the
    // entry whole. They are not trusted: the caller compares what comes out with them. An
    // inflater that takes the entry whole stops at the recorded size (more is an Error)
    // and inflates a shorter entry as far as it goes.
    RawInflater(uint64_t compressedSize, uint64_t uncompressedSize);
    ~RawInflater();
    RawInflater(const RawInflater&) = delete;
    RawInflater& operator=(const RawInflater&) = delete;

    // False when the inflater could not be set up (memory is short).
    bool ready() const;
    // Inflates what it can of `input` into `output`: `input` is left with what was not
    // taken in, `produced` says how much of `output` was written. End once the deflate
    // stream is complete (bytes after it are not read), Error for data that is not deflate.
    Result Inflate(std::span<const unsigned char>& input, std::span<unsigned char> output, std::size_t& produced);
    // The CRC-32 of everything produced so far.
    uint32_t crc() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace halvex
