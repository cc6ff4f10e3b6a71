// CRC-32 (ISO-HDLC, as ZIP and gzip use it) of a buffer, continuing `crc` (0 to start).
// libdeflate's many-bytes-per-step CRC on Linux; zlib's on Windows, where there is no
// libdeflate package for mingw-w64.
#pragma once

#include <cstddef>
#include <cstdint>

namespace halvex {

uint32_t Crc32(uint32_t crc, const void* bytes, std::size_t length);

// The CRC-32 of two parts one after the other from the CRC of each (zlib's
// crc32_combine64 on both).
uint32_t Crc32Combine(uint32_t first, uint32_t second, uint64_t secondLength);

}  // namespace halvex
