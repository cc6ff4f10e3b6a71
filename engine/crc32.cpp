#include "engine/crc32.h"

#include <libdeflate.h>

#include "engine/crc_fold.h"

namespace halvex {

// The 256-bit fold where the processor has it: libdeflate's and ISA-L's folds are the limit
// of a CRC over cached pages on such a processor, the wide one is not.
uint32_t Crc32(uint32_t crc, const void* bytes, std::size_t length) {
    if (WideFoldSupported()) return WideFoldCrc32(crc, static_cast<const unsigned char*>(bytes), length);
    return libdeflate_crc32(crc, bytes, length);
}

}  // namespace halvex
