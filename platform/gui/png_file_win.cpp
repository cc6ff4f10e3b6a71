// PNG files through zlib: a writer of 8-bit RGB images and a reader of the
// non-interlaced forms an icon holds (grey, grey with alpha, RGB, RGBA at 8 or 16 bits,
// palette at 1 to 8 bits with tRNS). The reader checks every chunk's CRC, the header's
// sizes before anything is allocated, and inflates into exactly the bytes the header
// promises, so a forged file can neither overrun nor make it allocate more.
#include "platform/gui/png_file.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace halvex {

namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

std::uint32_t BigU32(const std::uint8_t* p) {
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}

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

struct Header {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int depth = 0;
    int colorType = 0;
    int channels = 0;
};

bool ReadHeader(const std::uint8_t* d, std::uint32_t length, Header& h) {
    if (length != 13) return false;
    h.width = BigU32(d);
    h.height = BigU32(d + 4);
    h.depth = d[8];
    h.colorType = d[9];
    // Compression and filter method 0; interlaced files are not read.
    if (d[10] != 0 || d[11] != 0 || d[12] != 0) return false;
    if (h.width == 0 || h.height == 0 || h.width > static_cast<std::uint32_t>(kMaxIconSide) ||
        h.height > static_cast<std::uint32_t>(kMaxIconSide)) {
        return false;
    }
    switch (h.colorType) {
        case 0: h.channels = 1; return h.depth == 1 || h.depth == 2 || h.depth == 4 || h.depth == 8 || h.depth == 16;
        case 3: h.channels = 1; return h.depth == 1 || h.depth == 2 || h.depth == 4 || h.depth == 8;
        case 2: h.channels = 3; return h.depth == 8 || h.depth == 16;
        case 4: h.channels = 2; return h.depth == 8 || h.depth == 16;
        case 6: h.channels = 4; return h.depth == 8 || h.depth == 16;
        default: return false;
    }
}

int Paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

// Undoes the filters in place; rows of `rowBytes` after a filter byte each.
bool Unfilter(std::vector<std::uint8_t>& raw, std::size_t rowBytes, std::uint32_t rows, std::size_t pixelBytes) {
    std::vector<std::uint8_t> previous(rowBytes, 0);
    for (std::uint32_t y = 0; y < rows; ++y) {
        std::uint8_t* row = raw.data() + y * (rowBytes + 1);
        const int filter = row[0];
        std::uint8_t* cur = row + 1;
        for (std::size_t i = 0; i < rowBytes; ++i) {
            const int a = i >= pixelBytes ? cur[i - pixelBytes] : 0;
            const int b = previous[i];
            const int c = i >= pixelBytes ? previous[i - pixelBytes] : 0;
            int add = 0;
            switch (filter) {
                case 0: break;
                case 1: add = a; break;
                case 2: add = b; break;
                case 3: add = (a + b) / 2; break;
                case 4: add = Paeth(a, b, c); break;
                default: return false;
            }
            cur[i] = static_cast<std::uint8_t>(cur[i] + add);
        }
        std::memcpy(previous.data(), cur, rowBytes);
    }
    return true;
}

// Inflates into exactly `expected` bytes: less, more or a broken stream is a failure.
bool Inflate(const std::vector<std::uint8_t>& compressed, std::vector<std::uint8_t>& out, std::size_t expected) {
    out.assign(expected, 0);
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(compressed.data());
    z.avail_in = static_cast<uInt>(compressed.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(expected);
    int status = inflate(&z, Z_FINISH);
    if (status == Z_BUF_ERROR && z.avail_out == 0) {
        // Room is used up: the stream must end here, with no byte more.
        std::uint8_t extra = 0;
        z.next_out = &extra;
        z.avail_out = 1;
        status = inflate(&z, Z_FINISH);
        if (z.avail_out == 0) status = Z_DATA_ERROR;
    }
    const bool ok = status == Z_STREAM_END && z.total_out == expected;
    inflateEnd(&z);
    return ok;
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

std::optional<IconImage> DecodePngImage(std::span<const std::uint8_t> data) {
    if (data.size() < sizeof kSignature || std::memcmp(data.data(), kSignature, sizeof kSignature) != 0)
        return std::nullopt;
    Header h;
    bool haveHeader = false;
    bool ended = false;
    std::vector<std::uint8_t> compressed;
    std::array<std::uint32_t, 256> palette{};
    std::size_t paletteSize = 0;
    std::array<std::uint8_t, 256> paletteAlpha;
    paletteAlpha.fill(255);
    int greyKey = -1;  // the grey value tRNS makes transparent
    for (std::size_t at = sizeof kSignature; !ended;) {
        if (data.size() - at < 12) return std::nullopt;
        const std::uint32_t length = BigU32(data.data() + at);
        if (length > data.size() - at - 12) return std::nullopt;
        const std::uint8_t* type = data.data() + at + 4;
        const std::uint8_t* body = type + 4;
        const auto crc = static_cast<std::uint32_t>(crc32(0, type, length + 4));
        if (crc != BigU32(body + length)) return std::nullopt;
        const std::string name(reinterpret_cast<const char*>(type), 4);
        if (!haveHeader && name != "IHDR") return std::nullopt;
        if (name == "IHDR") {
            if (haveHeader || !ReadHeader(body, length, h)) return std::nullopt;
            haveHeader = true;
        } else if (name == "PLTE") {
            if (length % 3 != 0 || length / 3 > 256) return std::nullopt;
            paletteSize = length / 3;
            for (std::size_t i = 0; i < paletteSize; ++i)
                palette[i] = (static_cast<std::uint32_t>(body[3 * i]) << 16) |
                             (static_cast<std::uint32_t>(body[3 * i + 1]) << 8) | body[3 * i + 2];
        } else if (name == "tRNS") {
            if (h.colorType == 3) {
                for (std::uint32_t i = 0; i < length && i < 256; ++i) paletteAlpha[i] = body[i];
            } else if (h.colorType == 0 && length == 2) {
                greyKey = (body[0] << 8) | body[1];
            }
        } else if (name == "IDAT") {
            compressed.insert(compressed.end(), body, body + length);
        } else if (name == "IEND") {
            ended = true;
        }
        at += 12 + static_cast<std::size_t>(length);
    }
    if (h.colorType == 3 && paletteSize == 0) return std::nullopt;

    const std::size_t bitsPerPixel = static_cast<std::size_t>(h.channels) * h.depth;
    const std::size_t rowBytes = (h.width * bitsPerPixel + 7) / 8;
    const std::size_t pixelBytes = std::max<std::size_t>(1, bitsPerPixel / 8);
    std::vector<std::uint8_t> raw;
    if (!Inflate(compressed, raw, (rowBytes + 1) * h.height) || !Unfilter(raw, rowBytes, h.height, pixelBytes))
        return std::nullopt;

    IconImage image;
    image.width = static_cast<int>(h.width);
    image.height = static_cast<int>(h.height);
    image.argb.resize(static_cast<std::size_t>(h.width) * h.height);
    for (std::uint32_t y = 0; y < h.height; ++y) {
        const std::uint8_t* row = raw.data() + y * (rowBytes + 1) + 1;
        for (std::uint32_t x = 0; x < h.width; ++x) {
            // Sample `c` of the pixel, scaled to 8 bits; `full` the sample as stored.
            const auto sample = [&](int c, int* full = nullptr) -> std::uint32_t {
                const std::size_t bit = (static_cast<std::size_t>(x) * h.channels + c) * h.depth;
                std::uint32_t v = 0;
                if (h.depth == 16) {
                    v = (row[bit / 8] << 8) | row[bit / 8 + 1];
                    if (full) *full = static_cast<int>(v);
                    return v >> 8;
                }
                v = (row[bit / 8] >> (8 - h.depth - bit % 8)) & ((1u << h.depth) - 1);
                if (full) *full = static_cast<int>(v);
                return h.colorType == 3 ? v : v * 255 / ((1u << h.depth) - 1);
            };
            std::uint32_t a = 255;
            std::uint32_t rgb = 0;
            switch (h.colorType) {
                case 0: {
                    int stored = 0;
                    const std::uint32_t g = sample(0, &stored);
                    rgb = (g << 16) | (g << 8) | g;
                    if (stored == greyKey) a = 0;
                    break;
                }
                case 3: {
                    const std::uint32_t index = sample(0);
                    if (index >= paletteSize) return std::nullopt;
                    rgb = palette[index];
                    a = paletteAlpha[index];
                    break;
                }
                case 2: rgb = (sample(0) << 16) | (sample(1) << 8) | sample(2); break;
                case 4: {
                    const std::uint32_t g = sample(0);
                    rgb = (g << 16) | (g << 8) | g;
                    a = sample(1);
                    break;
                }
                default:
                    rgb = (sample(0) << 16) | (sample(1) << 8) | sample(2);
                    a = sample(3);
                    break;
            }
            // A transparent pixel keeps no colour, as the cairo reader gives it.
            image.argb[static_cast<std::size_t>(y) * h.width + x] = a == 0 ? 0 : (a << 24) | rgb;
        }
    }
    return image;
}

}  // namespace halvex
