/*
 * Joins two CRCs through zlib without rereading the data.
 */
#include "engine/crc32.h"

#include <zlib.h>

namespace halvex {

uint32_t Crc32Combine(uint32_t first, uint32_t second, uint64_t secondLength) {
    // z_off64_t is signed, so lengths must stay below 2^63.
    return static_cast<uint32_t>(crc32_combine64(first, second, static_cast<z_off64_t>(secondLength)));
}

}  // namespace halvex
