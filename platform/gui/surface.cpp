/*
 * Sizes reach the buffer through Resize, which keeps the pixel vector at exactly width times
 * height; the bounds tests of the pixel accessors rely on that.
 */
#include "platform/gui/surface.h"

#include <algorithm>

#include "platform/gui/png_file.h"

namespace halvex {

namespace {

bool PossibleSize(int width, int height) {
    // Multiplied in 64 bits; the side limits alone would admit 16384 x 16384 = 268435456 pixels,
    // sixteen times the cap.
    return width > 0 && height > 0 && width <= Surface::kMaxSide && height <= Surface::kMaxSide &&
           static_cast<std::int64_t>(width) * height <= Surface::kMaxPixels;
}

}  // namespace

Surface::Surface(int width, int height) { Resize(width, height); }

void Surface::Resize(int width, int height) {
    if (!PossibleSize(width, height)) {
        // Both sides drop to 0 together, so a negative one never reaches the size_t cast.
        width = 0;
        height = 0;
    }
    width_ = width;
    height_ = height;
    pixels_.assign(static_cast<std::size_t>(width) * height, 0);
}

COLORREF Surface::GetPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0xFFFFFFFF;
    return ToColor(Row(y)[x] & 0xFFFFFFu);
}

void Surface::SetPixel(int x, int y, COLORREF color) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    Row(y)[x] = ToPixel(color);
}

void Surface::Fill(COLORREF color) { std::fill(pixels_.begin(), pixels_.end(), ToPixel(color)); }

bool Surface::SavePng(const std::filesystem::path& file) const { return !IsEmpty() && WritePngFile(file, *this); }

}  // namespace halvex
