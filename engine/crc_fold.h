// CRC-32 (the same as CRC_Ex::Compute and zlib's crc32()) folded 128 bytes a step with
// carry-less multiplication on 256-bit registers (VPCLMULQDQ with AVX2). The libraries we
// link fold 16 bytes a register; on CPUs with VPCLMULQDQ but without AVX-512 this is about
// half again as fast in the cache, and with the data fetched ahead it keeps up with memory.
#pragma once

#include <cstddef>
#include <cstdint>

namespace halvex {

// True when this CPU (and its operating system) can run WideFoldCrc32's folding.
bool WideFoldSupported();

// The CRC of `length` bytes after those whose CRC is `crc` (0 at the start). Requires
// WideFoldSupported(); short inputs and CPUs without it take zlib's crc32().
uint32_t WideFoldCrc32(uint32_t crc, const void* bytes, std::size_t length);

}  // namespace halvex
