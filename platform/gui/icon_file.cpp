/*
 * Turns the bytes of an icon file into 32-bit ARGB images and picks the one that suits a requested
 * size. DecodeIco walks the directory and hands each entry to the PNG or the DIB reader, judging
 * by the entry's first bytes. Both readers check the stated size before decoding and the real size
 * afterwards. LoadIconResource joins the steps: it copies the shared lookup under a mutex, decodes
 * what the lookup returns and gives back a copy of the best image.
 */
#include "platform/gui/icon_file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

#include "platform/gui/bmp_file.h"
#include "platform/gui/png_file.h"

namespace halvex {

namespace {

constexpr std::size_t kDirectoryBytes = 6;
constexpr std::size_t kEntryBytes = 16;
constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t U32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint32_t BigU32(const std::uint8_t* p) {
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}

// Takes 64-bit values so that an unsigned PNG side such as 0xFFFFFFFF stays a huge number and is
// refused, instead of turning into -1 or wrapping.
bool SizeOk(std::int64_t width, std::int64_t height) {
    return width > 0 && height > 0 && width <= kMaxIconSide && height <= kMaxIconSide;
}

std::optional<IconImage> FromDib(std::span<const std::uint8_t> entry) {
    // The header's width and height (the latter counts the mask rows too) are checked
    // before DecodeIconDib allocates anything.
    if (entry.size() < 12) return std::nullopt;
    const std::uint32_t headerBytes = U32(entry.data());
    const std::uint8_t* h = entry.data();
    // A 12-byte core header has 16-bit sides at offsets 4 and 6; the longer headers have 32-bit
    // sides at 4 and 8. Both layouts lie within the 12 bytes checked above.
    const bool core = headerBytes == 12;
    const std::int64_t width = core ? U16(h + 4) : static_cast<std::int32_t>(U32(h + 4));
    const std::int64_t height = core ? static_cast<std::int16_t>(U16(h + 6)) : static_cast<std::int32_t>(U32(h + 8));
    // The stored height covers colour rows plus mask rows, so a 32 x 32 icon states 64. A negative
    // height, which marks a top-down bitmap, is refused here.
    if (!SizeOk(width, height / 2)) return std::nullopt;
    std::optional<IconDib> dib = DecodeIconDib(entry);
    if (!dib || !SizeOk(dib->pixels->Width(), dib->pixels->Height())) return std::nullopt;
    IconImage image;
    image.width = dib->pixels->Width();
    image.height = dib->pixels->Height();
    image.argb.resize(static_cast<std::size_t>(image.width) * image.height);
    for (int y = 0; y < image.height; ++y) {
        const std::uint32_t* row = dib->pixels->Row(y);
        for (int x = 0; x < image.width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * image.width + x;
            // The alpha values lie row by row without padding, so they share the index of argb,
            // while the colour is read through the surface's row pointer.
            const std::uint32_t alpha = dib->alpha[i];
            // A transparent pixel keeps no colour.
            image.argb[i] = alpha == 0 ? 0 : (alpha << 24) | (row[x] & 0xFFFFFFu);
        }
    }
    return image;
}

// The size test needs 24 bytes: 8 of signature, 4 of chunk length, 4 of chunk type and 4 for each
// side. DecodeIco has already matched the signature.
std::optional<IconImage> FromPng(std::span<const std::uint8_t> entry) {
    // The signature, then the IHDR chunk: length, "IHDR", width, height (big-endian).
    if (entry.size() < 24 || std::memcmp(entry.data() + 12, "IHDR", 4) != 0 ||
        !SizeOk(BigU32(entry.data() + 16), BigU32(entry.data() + 20))) {
        return std::nullopt;
    }
    std::optional<IconImage> image = DecodePngImage(entry);
    if (image && !SizeOk(image->width, image->height)) return std::nullopt;
    return image;
}

std::mutex& LookupMutex() {
    static std::mutex m;
    return m;
}
IconResourceLookup& Lookup() {
    static IconResourceLookup lookup;
    return lookup;
}

}  // namespace

std::vector<IconImage> DecodeIco(std::span<const std::uint8_t> data) {
    std::vector<IconImage> images;
    // The directory starts with a zero word, then the type, where 1 means icon; a cursor file has
    // 2 and gives no images.
    if (data.size() < kDirectoryBytes || U16(data.data()) != 0 || U16(data.data() + 2) != 1) return images;
    const std::size_t count = U16(data.data() + 4);
    // The size is at least 6 here, so the subtraction cannot wrap. A file of 22 bytes has room for
    // one entry; if it claims two, the whole file is refused.
    if (count == 0 || count * kEntryBytes > data.size() - kDirectoryBytes) return images;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* e = data.data() + kDirectoryBytes + i * kEntryBytes;
        const std::size_t bytes = U32(e + 8);
        const std::size_t offset = U32(e + 12);
        // Testing the offset first keeps the subtraction from wrapping, and comparing with the
        // remaining bytes avoids an overflowing sum. A bad entry is skipped and the others are
        // still read.
        if (offset > data.size() || bytes > data.size() - offset) continue;
        std::span<const std::uint8_t> entry = data.subspan(offset, bytes);
        std::optional<IconImage> image;
        if (entry.size() >= sizeof kPngSignature && std::memcmp(entry.data(), kPngSignature, sizeof kPngSignature) == 0) {
            image = FromPng(entry);
        } else {
            image = FromDib(entry);
        }
        if (image) images.push_back(std::move(*image));
    }
    return images;
}

const IconImage* ChooseIconImage(const std::vector<IconImage>& images, int size) {
    const IconImage* best = nullptr;
    for (const IconImage& image : images) {
        if (!best) {
            best = &image;
            continue;
        }
        const int distance = std::abs(image.width - size);
        const int bestDistance = std::abs(best->width - size);
        // For size 32, widths 24 and 40 are both 8 away, and 40 wins because shrinking loses less
        // than enlarging. Among equal widths the first in the directory stays.
        if (distance < bestDistance || (distance == bestDistance && image.width > best->width)) best = &image;
    }
    // The result points into the caller's vector and is valid only while that vector lives
    // unchanged.
    return best;
}

void SetIconResourceLookup(IconResourceLookup lookup) {
    std::lock_guard lock(LookupMutex());
    Lookup() = std::move(lookup);
}

std::shared_ptr<const IconImage> LoadIconResource(int id, bool big) {
    IconResourceLookup lookup;
    {
        // Only the copy is made under the lock; the lookup runs outside it, so it may itself use
        // the icon functions.
        std::lock_guard lock(LookupMutex());
        lookup = Lookup();
    }
    if (!lookup) return nullptr;
    const std::vector<IconImage> images = DecodeIco(lookup(id));
    const IconImage* chosen = ChooseIconImage(images, big ? kBigIconSize : kSmallIconSize);
    // chosen points into the local vector, so the image is copied before that vector is destroyed.
    return chosen ? std::make_shared<const IconImage>(*chosen) : nullptr;
}

}  // namespace halvex
