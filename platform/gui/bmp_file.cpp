/*
 * Decodes uncompressed Windows bitmaps, from a file, a memory block or an icon entry, into a
 * top-down Surface of 0xRRGGBB pixels. The entry points at the end lead to DecodeDib, which reads
 * the header, refuses formats it does not handle, and checks dimensions, colour table and pixel
 * rows against the input before it allocates the Surface. Icons take the same path with an
 * IconPart, which brings back what is needed to work out transparency. Malformed input gives an
 * empty result, with no partial picture.
 */
#include "platform/gui/bmp_file.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <system_error>
#include <vector>

namespace halvex {

namespace {

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitfields = 3;
constexpr std::size_t kFileHeaderBytes = 14;

std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
// Puts the value together byte by byte, low byte first, so neither the alignment of the data nor
// the machine's byte order matters. No length is checked here: the caller must know that the bytes
// exist.
std::uint32_t U32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::int32_t I32(const std::uint8_t* p) { return static_cast<std::int32_t>(U32(p)); }

// The DIB header, whatever its version.
struct DibInfo {
    // 64 bits wide, so that negating the lowest 32-bit height and multiplying width by height
    // cannot overflow before the limits are checked.
    std::int64_t width = 0;
    std::int64_t height = 0;  // positive: bottom-up
    unsigned bitCount = 0;
    std::uint32_t compression = kBiRgb;
    std::uint32_t colorsUsed = 0;
    std::size_t headerBytes = 0;
    std::size_t masksBytes = 0;  // bit-field masks after a 40-byte header
    std::size_t paletteEntryBytes = 4;
    std::array<std::uint32_t, 3> masks{};  // red, green, blue
};

// Fills info from the header and returns false if it is cut short or malformed. Whether the format
// can be decoded is left to Supported. The header size is compared with the data first, so the
// fixed offsets read below lie inside it.
bool ReadInfo(std::span<const std::uint8_t> dib, DibInfo& info) {
    if (dib.size() < 4) return false;
    info.headerBytes = U32(dib.data());
    if (info.headerBytes > dib.size()) return false;
    const std::uint8_t* h = dib.data();
    if (info.headerBytes == 12) {  // BITMAPCOREHEADER
        info.width = U16(h + 4);
        info.height = static_cast<std::int16_t>(U16(h + 6));
        if (U16(h + 8) != 1) return false;
        info.bitCount = U16(h + 10);
        // This oldest header has colour entries of three bytes without padding, and no compression
        // field, so compression keeps its default of uncompressed.
        info.paletteEntryBytes = 3;
        return true;
    }
    if (info.headerBytes < 40) return false;
    info.width = I32(h + 4);
    info.height = I32(h + 8);
    if (U16(h + 12) != 1) return false;
    info.bitCount = U16(h + 14);
    info.compression = U32(h + 16);
    info.colorsUsed = U32(h + 32);
    if (info.compression == kBiBitfields) {
        // Masks follow a 40-byte header and sit inside the later headers.
        const std::uint8_t* m = h + 40;
        if (info.headerBytes == 40) {
            if (dib.size() < 52) return false;
            // Counted apart from the header because they push the colour table back: 40 + 12 puts
            // it at offset 52. In longer headers the masks are already part of headerBytes.
            info.masksBytes = 12;
        } else if (info.headerBytes < 52) {
            return false;  // a later header too short to hold the masks
        }
        info.masks = {U32(m), U32(m + 4), U32(m + 8)};
    }
    return true;
}

// Uncompressed 1/4/8/24/32 bits, and 32 bits with the standard 8-8-8 masks.
bool Supported(const DibInfo& info) {
    switch (info.bitCount) {
        case 1: case 4: case 8: case 24:
            return info.compression == kBiRgb;
        case 32:
            return info.compression == kBiRgb ||
                   (info.compression == kBiBitfields && info.masks[0] == 0xFF0000u &&
                    info.masks[1] == 0xFF00u && info.masks[2] == 0xFFu);
        default:
            return false;
    }
}

constexpr std::size_t kAfterPalette = SIZE_MAX;

// What an icon entry needs besides the colour pixels.
struct IconPart {
    std::vector<std::uint8_t> alpha;  // 32 bits: the fourth byte of each pixel, top-down
    std::size_t pixelsEnd = 0;        // where the colour rows end (the AND mask starts)
};

// pixelsOffset: where the pixel rows start, counted from the start of the DIB, or
// kAfterPalette for right after the colour table. With `icon` the header's height counts
// the colour rows and the AND mask rows together (bottom-up), as in an ICO entry.
std::shared_ptr<Surface> DecodeDib(std::span<const std::uint8_t> dib, std::size_t pixelsOffset,
                                   IconPart* icon = nullptr) {
    DibInfo info;
    if (!ReadInfo(dib, info) || !Supported(info)) return nullptr;
    if (icon) {
        // An icon of 32 by 32 states a height of 64, halved here to the 32 colour rows. An odd or
        // negative height cannot be such a pair.
        if (info.height <= 0 || info.height % 2 != 0) return nullptr;
        info.height /= 2;
    }

    const std::int64_t width = info.width;
    const std::int64_t rows = info.height < 0 ? -info.height : info.height;
    if (width <= 0 || rows <= 0 || width > Surface::kMaxSide || rows > Surface::kMaxSide ||
        width * rows > Surface::kMaxPixels) {
        return nullptr;
    }

    std::size_t paletteEntries = 0;
    if (info.bitCount <= 8) {
        const std::size_t most = std::size_t{1} << info.bitCount;
        // Zero means a full table: 8 bits give 256 entries, which at 4 bytes each after a 40-byte
        // header end at offset 1064. A count above what the bit depth can address is refused.
        paletteEntries = info.colorsUsed == 0 ? most : info.colorsUsed;
        if (paletteEntries > most) return nullptr;
    }
    const std::size_t paletteOffset = info.headerBytes + info.masksBytes;
    const std::size_t paletteEnd = paletteOffset + paletteEntries * info.paletteEntryBytes;
    if (paletteEnd > dib.size()) return nullptr;
    if (pixelsOffset == kAfterPalette) pixelsOffset = paletteEnd;
    // A stated offset may not point back into the header or the masks.
    if (pixelsOffset < paletteOffset) return nullptr;

    // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits are 120 bits, which round up
    // to 4 words, or 16 bytes.
    const std::uint64_t stride = ((static_cast<std::uint64_t>(width) * info.bitCount + 31) / 32) * 4;
    const std::uint64_t pixelBytes = stride * static_cast<std::uint64_t>(rows);
    // The first test keeps the subtraction from wrapping below zero. From here on, the row reads
    // stay inside the data.
    if (pixelsOffset > dib.size() || pixelBytes > dib.size() - pixelsOffset) return nullptr;

    std::vector<std::uint32_t> palette(paletteEntries);
    for (std::size_t i = 0; i < paletteEntries; ++i) {
        const std::uint8_t* e = dib.data() + paletteOffset + i * info.paletteEntryBytes;
        palette[i] = (static_cast<std::uint32_t>(e[2]) << 16) | (static_cast<std::uint32_t>(e[1]) << 8) | e[0];
    }

    auto surface = std::make_shared<Surface>(static_cast<int>(width), static_cast<int>(rows));
    if (surface->IsEmpty()) return nullptr;
    if (icon) {
        icon->pixelsEnd = pixelsOffset + static_cast<std::size_t>(pixelBytes);
        // Only 32-bit images get an alpha array. For other depths it stays empty, which sends
        // DecodeIconDib to the mask.
        if (info.bitCount == 32) icon->alpha.assign(static_cast<std::size_t>(width * rows), 0);
    }
    const bool bottomUp = info.height > 0;
    for (std::int64_t r = 0; r < rows; ++r) {
        const std::uint8_t* src = dib.data() + pixelsOffset + static_cast<std::size_t>(r) * stride;
        // The Surface is top-down, so in a bottom-up bitmap the first stored row goes to the last
        // Surface row.
        std::uint32_t* dst = surface->Row(static_cast<int>(bottomUp ? rows - 1 - r : r));
        for (std::int64_t x = 0; x < width; ++x) {
            std::uint32_t pixel = 0;
            switch (info.bitCount) {
                case 1: case 4: case 8: {
                    const std::uint64_t bit = static_cast<std::uint64_t>(x) * info.bitCount;
                    // The leftmost pixel sits in the highest bits. With 4 bits a pixel, x = 3
                    // starts at bit 12, that is in byte 1 with a shift of 8 - 4 - 4 = 0, the low
                    // half.
                    const unsigned shift = 8 - info.bitCount - static_cast<unsigned>(bit % 8);
                    const unsigned index = (src[bit / 8] >> shift) & ((1u << info.bitCount) - 1);
                    pixel = index < palette.size() ? palette[index] : 0;  // outside the table: black
                    break;
                }
                case 24: {
                    const std::uint8_t* p = src + x * 3;
                    pixel = (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[1]) << 8) | p[0];
                    break;
                }
                default:  // 32: B, G, R and an unused byte (alpha in an icon)
                    pixel = U32(src + x * 4) & 0xFFFFFFu;
                    if (icon) {
                        const std::int64_t y = bottomUp ? rows - 1 - r : r;
                        icon->alpha[static_cast<std::size_t>(y * width + x)] = src[x * 4 + 3];
                    }
                    break;
            }
            dst[x] = pixel;
        }
    }
    return surface;
}

}  // namespace

// Accepts a whole file or a bare DIB, told apart by the letters BM at the start.
std::shared_ptr<Surface> DecodeBmp(std::span<const std::uint8_t> data) {
    if (data.size() >= kFileHeaderBytes && data[0] == 'B' && data[1] == 'M') {
        const std::uint32_t offBits = U32(data.data() + 10);
        // The file counts this offset from its own start, DecodeDib from the DIB's. A usual 54
        // becomes 40, and a value below 14 would wrap around in the subtraction.
        if (offBits < kFileHeaderBytes) return nullptr;
        return DecodeDib(data.subspan(kFileHeaderBytes), offBits - kFileHeaderBytes);
    }
    return DecodeDib(data, kAfterPalette);
}

// Gives the colours and one alpha byte per pixel, both top-down. The result is empty if the
// colours cannot be decoded, or if the mask is needed and does not fit in the data.
std::optional<IconDib> DecodeIconDib(std::span<const std::uint8_t> dib) {
    IconPart part;
    std::shared_ptr<Surface> pixels = DecodeDib(dib, kAfterPalette, &part);
    if (!pixels) return std::nullopt;
    const std::size_t width = static_cast<std::size_t>(pixels->Width());
    const std::size_t rows = static_cast<std::size_t>(pixels->Height());
    IconDib result;
    result.pixels = pixels;
    result.alpha.assign(width * rows, 0xFF);

    // A 32-bit image with any alpha at all is drawn by its alpha, not by the mask.
    bool hasAlpha = false;
    for (std::uint8_t a : part.alpha) hasAlpha = hasAlpha || a != 0;
    if (hasAlpha) {
        // Returns before the mask is looked at, so an image with its own alpha may come without
        // one.
        result.alpha = std::move(part.alpha);
        return result;
    }

    // The AND mask: 1 bit a pixel, rows bottom-up, each padded to 32 bits; a set bit is
    // a transparent pixel.
    const std::size_t stride = ((width + 31) / 32) * 4;
    if (part.pixelsEnd > dib.size() || stride * rows > dib.size() - part.pixelsEnd) return std::nullopt;
    for (std::size_t r = 0; r < rows; ++r) {
        const std::uint8_t* src = dib.data() + part.pixelsEnd + r * stride;
        const std::size_t y = rows - 1 - r;
        for (std::size_t x = 0; x < width; ++x) {
            // Alpha starts out opaque, so only set bits change anything. The leftmost pixel is the
            // top bit of its byte.
            if ((src[x / 8] >> (7 - x % 8)) & 1) result.alpha[y * width + x] = 0;
        }
    }
    return result;
}

std::shared_ptr<Surface> ReadBmpFile(const std::filesystem::path& file) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    // The limit is checked before the buffer is allocated, so an oversized file costs no memory.
    if (ec || size > kMaxBmpFileBytes) return nullptr;
    std::ifstream in(file, std::ios::binary);
    if (!in) return nullptr;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A file that became shorter after its size was taken is refused. An empty file passes this
    // test and fails in ReadInfo, which needs at least 4 bytes.
    if (in.gcount() != static_cast<std::streamsize>(bytes.size())) return nullptr;
    return DecodeBmp(bytes);
}

}  // namespace halvex
