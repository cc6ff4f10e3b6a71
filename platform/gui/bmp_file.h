// Reading Windows bitmaps: BMP files and packed DIBs (the form a resource compiler
// embeds) of 1, 4, 8, 24 or 32 bits per pixel, uncompressed (32 bits also with the
// standard bit fields), bottom-up or top-down. Anything truncated, of an impossible
// size or of another format gives no bitmap; nothing is allocated before the sizes
// have been checked against the data.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/gui/surface.h"

namespace halvex {

// Largest BMP file read.
inline constexpr std::uintmax_t kMaxBmpFileBytes = 64u * 1024 * 1024;

// A BMP file image ("BM" header) or a packed DIB; nullptr when it is not readable.
std::shared_ptr<Surface> DecodeBmp(std::span<const std::uint8_t> data);

// The image of an icon entry: a packed DIB whose header height counts the colour rows
// and the AND mask rows together (bottom-up, so positive and even). `alpha` holds one
// opacity byte a pixel, rows top-down: a 32-bit image's own alpha when any of it is
// nonzero, otherwise 0 where the AND mask bit is set and 255 where it is clear (the mask
// must then be complete). Nothing when the entry is not readable.
struct IconDib {
    std::shared_ptr<Surface> pixels;
    std::vector<std::uint8_t> alpha;
};
std::optional<IconDib> DecodeIconDib(std::span<const std::uint8_t> dib);

// A BMP file by its POSIX path; nullptr when missing, too big or not readable.
std::shared_ptr<Surface> ReadBmpFile(const std::filesystem::path& file);

}  // namespace halvex
