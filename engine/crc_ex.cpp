#include "engine/crc_ex.h"

#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/crc32.h"
#include "platform/mapped_file.h"
#include "platform/path.h"

namespace halvex {
namespace {

// Small enough to stay in the core's cache between the read and the CRC.
constexpr std::size_t kFileBlockSize = 1 << 17;
// Files from this size on are read in two halves at once.
constexpr uint64_t kSplitSize = 16 << 20;

uint32_t Reflect(uint32_t value, int bits) {
    uint32_t result = 0;
    for (int i = 0; i < bits; ++i)
        if (value & (1u << i)) result |= 1u << (bits - 1 - i);
    return result;
}

// The part of a file mapped at once by one reader: few mappings to make and remove, and
// little of the file mapped at any time.
constexpr std::size_t kMapWindow = 4 << 20;

// The CRC of `length` bytes of `file` from `offset`. The whole range must arrive; a file
// that shrinks while it is read fails.
bool ReadLoopCrc(const std::filesystem::path& file, uint64_t offset, uint64_t length, uint32_t& crc) {
    std::ifstream in;
    in.rdbuf()->pubsetbuf(nullptr, 0);  // the blocks are large enough
    in.open(file, std::ios::binary);
    if (!in || !in.seekg(static_cast<std::streamoff>(offset))) return false;
    std::vector<char> block(kFileBlockSize);
    crc = 0;
    while (length > 0) {
        const std::size_t want = length < block.size() ? static_cast<std::size_t>(length) : block.size();
        in.read(block.data(), static_cast<std::streamsize>(want));
        const auto got = static_cast<std::size_t>(in.gcount());
        if (got == 0) return false;
        crc = Crc32(crc, block.data(), got);
        length -= got;
    }
    return true;
}

// The same, over the file's cached pages mapped in place: reading into a buffer costs a
// copy that takes as long as the CRC itself.
bool RangeCrc(WStringView path, const std::filesystem::path& file, uint64_t offset, uint64_t length,
              uint32_t& crc) {
    uint32_t sum = 0;
    const MappedRead read = ReadMapped(path, offset, length, kMapWindow,
                                       [&sum](const unsigned char* bytes, std::size_t count) {
                                           sum = Crc32(sum, bytes, count);
                                       });
    if (read == MappedRead::NotMappable) return ReadLoopCrc(file, offset, length, crc);
    crc = sum;
    return read == MappedRead::Done;
}

}  // namespace

CRC_Ex::CRC_Ex() {
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t reg = Reflect(i, 8) << 24;
        for (int bit = 0; bit < 8; ++bit) reg = (reg & 0x80000000u) ? (reg << 1) ^ 0x04C11DB7u : reg << 1;
        table_[i] = Reflect(reg, 32);
    }
}

// The same CRC as the table-driven loop, many bytes per step.
uint32_t CRC_Ex::Compute(const void* bytes, std::size_t length) const { return Crc32(0, bytes, length); }

bool CRC_Ex::ReadCrc(WStringView path, uint32_t& crc) const {
    // Regular files only: a folder or a device has no content to check.
    const std::filesystem::path file = FileSystemPath(path);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return false;
    const uint64_t size = std::filesystem::file_size(file, ec);
    if (ec) return false;
    if (size < kSplitSize) return RangeCrc(path, file, 0, size, crc);
    // A large file is read by two readers at once, each over its half, and the two CRCs
    // are joined: one core alone streams the cached file from memory at about half the rate
    // of two.
    const uint64_t half = size / 2 / kFileBlockSize * kFileBlockSize;
    uint32_t secondCrc = 0;
    bool secondOk = false;
    std::thread second;
    try {
        second = std::thread([&] { secondOk = RangeCrc(path, file, half, size - half, secondCrc); });
    } catch (const std::system_error&) {
        return RangeCrc(path, file, 0, size, crc);  // no thread to be had: one reader
    }
    const bool firstOk = RangeCrc(path, file, 0, half, crc);
    second.join();
    if (!firstOk || !secondOk) return false;
    crc = Crc32Combine(crc, secondCrc, size - half);
    return true;
}

uint32_t CRC_Ex::FileCrc(WStringView path) const {
    uint32_t crc = 0;
    return ReadCrc(path, crc) ? crc : 0;
}

bool CRC_Ex::CheckFile(WStringView path, uint32_t expected) const {
    uint32_t crc = 0;
    return ReadCrc(path, crc) && crc == expected;
}

}  // namespace halvex
