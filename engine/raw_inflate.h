// The inflater of archive entries: raw deflate data (no zlib or gzip header) inflated as
// it streams, with the CRC-32 of what it produces. ISA-L's inflater on Linux, for speed;
// zlib's on Windows, where there is no ISA-L package for mingw-w64.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace halvex {

class RawInflater {
public:
    enum class Result { More, End, Error };

    RawInflater();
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
