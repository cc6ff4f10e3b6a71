#include "engine/crc32.h"

namespace halvex {
namespace {

constexpr uint32_t kPolynomial = 0xEDB88320u;  // reflected 0x04C11DB7

// a * b modulo the polynomial, both as reflected polynomials (x^0 in the top bit).
uint32_t MultiplyModP(uint32_t a, uint32_t b) {
    uint32_t product = 0;
    for (uint32_t m = 1u << 31; m != 0 && a != 0; m >>= 1) {
        if (a & m) {
            product ^= b;
            a &= ~m;
        }
        b = (b & 1) ? (b >> 1) ^ kPolynomial : b >> 1;
    }
    return product;
}

}  // namespace

// zlib's mingw-w64 build has only 32-bit offsets in its combine functions; halves of
// 2 GiB and more need the 64-bit length, so the combination is done here, as zlib does
// it: the first CRC times x^(8 * secondLength), plus the second.
uint32_t Crc32Combine(uint32_t first, uint32_t second, uint64_t secondLength) {
    uint32_t power = 1u << 30;  // x^1
    for (int i = 0; i < 3; ++i) power = MultiplyModP(power, power);  // x^8: one byte
    uint32_t factor = 1u << 31;  // x^0
    for (uint64_t n = secondLength; n != 0; n >>= 1) {
        if (n & 1) factor = MultiplyModP(power, factor);
        power = MultiplyModP(power, power);
    }
    return MultiplyModP(factor, first) ^ second;
}

}  // namespace halvex
