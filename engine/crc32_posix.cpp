#include "engine/crc32.h"

#include <libdeflate.h>
#include <zlib.h>

#include "engine/crc_fold.h"

namespace halvex {

// The 256-bit fold where the processor has it: libdeflate's and ISA-L's folds are the limit
// of a CRC over cached pages on such a processor, the wide one is not.
uint32_t Crc32(uint32_t crc, const void* bytes, std::size_t length) {
    if (WideFoldSupported()) return WideFoldCrc32(crc, static_cast<const unsigned char*>(bytes), length);
    return libdeflate_crc32(crc, bytes, length);
}

uint32_t Crc32Combine(uint32_t first, uint32_t second, uint64_t secondLength) {
    return static_cast<uint32_t>(crc32_combine64(first, second, static_cast<z_off64_t>(secondLength)));
}

}  // namespace halvex
