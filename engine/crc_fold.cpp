#include "engine/crc_fold.h"

#include <zlib.h>

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define HALVEX_WIDE_FOLD 1
#include <immintrin.h>
#endif

namespace halvex {
namespace {

uint32_t ZlibCrc32(uint32_t crc, const unsigned char* bytes, std::size_t length) {
    while (length > 0) {  // crc32() takes at most 4 GiB a call
        const uInt piece = length > 0x40000000u ? 0x40000000u : static_cast<uInt>(length);
        crc = static_cast<uint32_t>(crc32(crc, bytes, piece));
        bytes += piece;
        length -= piece;
    }
    return crc;
}

#ifdef HALVEX_WIDE_FOLD

// Four registers of two 16-byte lanes each.
constexpr int kRegisters = 4;
constexpr std::size_t kStep = 32 * kRegisters;
// How far ahead the data is asked for: the hardware's own prefetch stops at every 4 KiB
// page, which leaves a mapped file's stream waiting on memory.
constexpr std::size_t kFetchAhead = 2048;

// x^n mod P, P = x^32 + 0x04C11DB7, in the ordinary bit order (bit d: coefficient of x^d).
constexpr uint64_t PowerOfXModP(unsigned n) {
    uint64_t value = 1;
    for (unsigned i = 0; i < n; ++i) {
        value <<= 1;
        if (value & (uint64_t(1) << 32)) value ^= 0x104C11DB7u;
    }
    return value;
}

// A polynomial of degree below 32 as the bit-reflected 64-bit operand of a carry-less
// multiply (bit 63 - d: coefficient of x^d).
constexpr uint64_t Reflected64(uint64_t polynomial) {
    uint64_t result = 0;
    for (int d = 0; d < 32; ++d)
        if ((polynomial >> d) & 1) result |= uint64_t(1) << (63 - d);
    return result;
}

// A lane holds 128 bits A = H·x^64 + L (H in its low quadword, bit-reflected). Moving it
// kStep bytes on is A·x^N = H·x^(N+64) + L·x^N mod P; a reflected carry-less product
// carries one extra factor x, so the constants are x^(N+63) and x^(N-1) mod P.
constexpr unsigned kStepBits = kStep * 8;
constexpr uint64_t kFoldHigh = Reflected64(PowerOfXModP(kStepBits + 63));
constexpr uint64_t kFoldLow = Reflected64(PowerOfXModP(kStepBits - 1));

// Left out of the thread checker's watch: the fold only reads the bytes it was handed, and
// checking each load would have the checker shadow every byte of a file, minutes for a
// file of some GiB.
__attribute__((target("avx2,vpclmulqdq"), no_sanitize("thread"))) uint32_t Fold(uint32_t crc,
                                                                                 const unsigned char* bytes,
                                                                                 std::size_t length) {
    const __m256i constants = _mm256_set_epi64x(static_cast<long long>(kFoldLow), static_cast<long long>(kFoldHigh),
                                                static_cast<long long>(kFoldLow), static_cast<long long>(kFoldHigh));
    __m256i lanes[kRegisters];
    for (int i = 0; i < kRegisters; ++i)
        lanes[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 32 * i));
    // The running CRC enters as the inverted first four bytes, as the table loop starts.
    lanes[0] = _mm256_xor_si256(lanes[0], _mm256_set_epi32(0, 0, 0, 0, 0, 0, 0, static_cast<int>(~crc)));

    const std::size_t steps = length / kStep;
    const unsigned char* next = bytes + kStep;
    // Only what lies inside the buffer is asked for.
    constexpr std::size_t kReach = kFetchAhead + kStep;
    const unsigned char* fetchEnd = length > kReach ? bytes + length - kReach : bytes;
    for (std::size_t step = 1; step < steps; ++step, next += kStep) {
        if (next < fetchEnd)
            for (std::size_t line = 0; line < kStep; line += 64)
                _mm_prefetch(reinterpret_cast<const char*>(next + kFetchAhead + line), _MM_HINT_T0);
        for (int i = 0; i < kRegisters; ++i) {
            const __m256i data = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(next + 32 * i));
            const __m256i high = _mm256_clmulepi64_epi128(lanes[i], constants, 0x00);
            const __m256i low = _mm256_clmulepi64_epi128(lanes[i], constants, 0x11);
            lanes[i] = _mm256_xor_si256(_mm256_xor_si256(high, low), data);
        }
    }

    // The lanes, read as 128 bytes of message, leave the same remainder as everything
    // folded into them: the table-driven CRC of those bytes from a zero register (crc32()
    // started from all ones) ends the job, and the unfolded tail follows.
    alignas(32) unsigned char folded[kStep];
    for (int i = 0; i < kRegisters; ++i) _mm256_store_si256(reinterpret_cast<__m256i*>(folded + 32 * i), lanes[i]);
    const uint32_t sum = ZlibCrc32(0xFFFFFFFFu, folded, kStep);
    return ZlibCrc32(sum, next, length - steps * kStep);
}

#endif

}  // namespace

bool WideFoldSupported() {
#ifdef HALVEX_WIDE_FOLD
    static const bool supported = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("vpclmulqdq");
    return supported;
#else
    return false;
#endif
}

uint32_t WideFoldCrc32(uint32_t crc, const void* bytes, std::size_t length) {
    const auto* data = static_cast<const unsigned char*>(bytes);
#ifdef HALVEX_WIDE_FOLD
    if (length >= 2 * kStep && WideFoldSupported()) return Fold(crc, data, length);
#endif
    return ZlibCrc32(crc, data, length);
}

}  // namespace halvex
