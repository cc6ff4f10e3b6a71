// The pixel buffer every window and memory bitmap draws into: 32 bits per pixel,
// 0x00RRGGBB in native byte order (the layout of a 24-bit-depth X image, of cairo's
// RGB24 format and of a 32-bit top-down DIB), rows top-down.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace halvex {

using COLORREF = std::uint32_t;  // 0x00BBGGRR, as in Windows

class Surface {
public:
    // Largest surface made: bigger requests give an empty surface.
    static constexpr int kMaxSide = 16384;
    static constexpr std::int64_t kMaxPixels = 16 * 1024 * 1024;

    Surface() = default;
    Surface(int width, int height);  // black; an impossible size gives 0 x 0

    int Width() const { return width_; }
    int Height() const { return height_; }
    int Stride() const { return width_ * 4; }  // bytes per row
    bool IsEmpty() const { return width_ == 0 || height_ == 0; }

    std::uint32_t* Data() { return pixels_.data(); }
    const std::uint32_t* Data() const { return pixels_.data(); }
    std::uint32_t* Row(int y) { return pixels_.data() + static_cast<std::size_t>(y) * width_; }
    const std::uint32_t* Row(int y) const { return pixels_.data() + static_cast<std::size_t>(y) * width_; }

    // Pixels as COLORREF; outside the surface GetPixel gives CLR_INVALID (0xFFFFFFFF)
    // and SetPixel does nothing.
    COLORREF GetPixel(int x, int y) const;
    void SetPixel(int x, int y, COLORREF color);
    void Fill(COLORREF color);

    // New size, black; an impossible size gives 0 x 0.
    void Resize(int width, int height);

    // Writes the surface as a PNG file; false when it cannot be written.
    bool SavePng(const std::filesystem::path& file) const;

    // Raw pixel <-> COLORREF.
    static constexpr std::uint32_t ToPixel(COLORREF c) {
        return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
    }
    static constexpr COLORREF ToColor(std::uint32_t p) {
        return ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu);
    }

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint32_t> pixels_;
};

}  // namespace halvex
