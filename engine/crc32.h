// CRC-32 (ISO-HDLC, as ZIP and gzip use it) of a buffer, continuing `crc` (0 to start).
// The wide fold (engine/crc_fold.h) where the processor has it, else libdeflate's
// many-bytes-per-step CRC (on Windows built from its sources, as Debian has no libdeflate
// package for mingw-w64).
#pragma once

#include <cstddef>
#include <cstdint>

namespace halvex {

uint32_t Crc32(uint32_t crc, const void* bytes, std::size_t length);

// The CRC-32 of two parts one after the other from the CRC of each (zlib's
// crc32_combine64 on Linux; the same sum on Windows, whose zlib has 32-bit lengths there).
uint32_t Crc32Combine(uint32_t first, uint32_t second, uint64_t secondLength);

}  // namespace halvex
