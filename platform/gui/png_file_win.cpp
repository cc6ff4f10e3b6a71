// PNG files through zlib: a writer of 8-bit RGB images, for screenshots.
#include "platform/gui/png_file.h"

#include <zlib.h>

#include <fstream>
#include <vector>

namespace halvex {

namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// Length, type, data, then the CRC of type and data.
void PutChunk(std::vector<std::uint8_t>& out, const char type[4], const std::uint8_t* data, std::size_t size) {
    PutU32(out, static_cast<std::uint32_t>(size));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    if (size) out.insert(out.end(), data, data + size);
    PutU32(out, static_cast<std::uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

}  // namespace

bool WritePngFile(const std::filesystem::path& file, const Surface& surface) {
    if (surface.IsEmpty()) return false;
    const std::size_t rowBytes = static_cast<std::size_t>(surface.Width()) * 3;
    std::vector<std::uint8_t> raw;
    raw.reserve((rowBytes + 1) * static_cast<std::size_t>(surface.Height()));
    for (int y = 0; y < surface.Height(); ++y) {
        raw.push_back(0);  // no filter
        const std::uint32_t* row = surface.Row(y);
        for (int x = 0; x < surface.Width(); ++x) {
            raw.push_back(static_cast<std::uint8_t>(row[x] >> 16));
            raw.push_back(static_cast<std::uint8_t>(row[x] >> 8));
            raw.push_back(static_cast<std::uint8_t>(row[x]));
        }
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK) return false;

    std::vector<std::uint8_t> png(kSignature, kSignature + sizeof kSignature);
    std::uint8_t header[13] = {};
    const auto put = [&](int at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) header[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    };
    put(0, static_cast<std::uint32_t>(surface.Width()));
    put(4, static_cast<std::uint32_t>(surface.Height()));
    header[8] = 8;  // bits per channel
    header[9] = 2;  // RGB
    PutChunk(png, "IHDR", header, sizeof header);
    PutChunk(png, "IDAT", packed.data(), packedSize);
    PutChunk(png, "IEND", nullptr, 0);

    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    out.close();
    return static_cast<bool>(out);
}

// Nothing is read (png_file.h says why): an icon's PNG entry is passed by as unreadable,
// and the entries beside it are still read.
std::optional<IconImage> DecodePngImage(std::span<const std::uint8_t>) { return std::nullopt; }

}  // namespace halvex
