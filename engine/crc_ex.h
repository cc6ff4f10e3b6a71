// CRC-32 (ISO-HDLC, IEEE 802.3) of buffers and files.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/text.h"

namespace halvex {

class CRC_Ex {
public:
    CRC_Ex();
    virtual ~CRC_Ex() = default;

    uint32_t Compute(const void* bytes, std::size_t length) const;

    // The CRC of the whole file; 0 when it cannot be read whole. Streams in bounded
    // memory; sizes of 4 GiB and more are read to the end.
    uint32_t FileCrc(WStringView path) const;

    // True when the file was read whole and its CRC equals `expected`.
    bool CheckFile(WStringView path, uint32_t expected) const;

    // The reflected table of the polynomial 0x04C11DB7 (entry 1 is 0x77073096). Nothing
    // computes with it: Compute and FileCrc go through Crc32 (engine/crc32.h), many bytes
    // a step, with the same results. It stays because the class keeps its original form,
    // this table its one field, filled by the constructor, and because it states plainly
    // the CRC that Crc32 must give, which its test holds against zlib's table. It costs
    // 1 KiB and some 7 microseconds per object, next to the file read of every check.
    const std::array<uint32_t, 256>& Table() const { return table_; }

private:
    bool ReadCrc(WStringView path, uint32_t& crc) const;

    std::array<uint32_t, 256> table_;
};

}  // namespace halvex
