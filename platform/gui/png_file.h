// PNG files of the window layer: a Surface written as a screenshot, an icon entry read.
// On Linux through cairo; on Windows through zlib and the small codec beside this file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "platform/gui/icon_file.h"
#include "platform/gui/surface.h"

namespace halvex {

// Writes the surface as an 8-bit RGB PNG; false when it cannot be written.
bool WritePngFile(const std::filesystem::path& file, const Surface& surface);

// The image of a PNG file as an icon image (alpha not premultiplied); nothing when the
// data is not a PNG that can be read or its sides exceed kMaxIconSide.
std::optional<IconImage> DecodePngImage(std::span<const std::uint8_t> data);

}  // namespace halvex
