// PNG files of the window layer: a Surface written as a screenshot, an icon entry read.
// On Linux both through cairo. On Windows the writer uses zlib and nothing is read: the
// program's icon has DIB entries only, so a PNG reader there would read nothing it ships.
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
// data is not a PNG that can be read or its sides exceed kMaxIconSide, and always nothing
// in the Windows form.
std::optional<IconImage> DecodePngImage(std::span<const std::uint8_t> data);

}  // namespace halvex
