// Reading Windows icons: ICO files (the form an ICON resource embeds) whose entries are
// packed DIBs with an AND mask (see DecodeIconDib) or, in the Linux form, PNG images (the
// Windows form reads no PNG: such an entry gives no image there). Anything truncated, of
// an impossible size or of another format gives no image; nothing is allocated before
// the sizes have been checked against the data.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace halvex {

// Largest side of an icon image read.
inline constexpr int kMaxIconSide = 1024;

// One image of an icon: pixels 0xAARRGGBB, not premultiplied, rows top-down (the
// layout of the _NET_WM_ICON property).
struct IconImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb;

    std::uint32_t Pixel(int x, int y) const { return argb[static_cast<std::size_t>(y) * width + x]; }
};

// Every readable image of an ICO file, in the order of its directory; empty when the
// file is not an icon or none of its entries can be read.
std::vector<IconImage> DecodeIco(std::span<const std::uint8_t> data);

// The image closest to `size` pixels wide (the larger one of two equally close);
// nullptr when there is none.
const IconImage* ChooseIconImage(const std::vector<IconImage>& images, int size);

// The sizes the system asks for (SM_CXICON, SM_CXSMICON).
inline constexpr int kBigIconSize = 32;
inline constexpr int kSmallIconSize = 16;

// Where icon resources come from: the resource table fills this in at start. The bytes
// are a whole .ico file; an empty span means no such resource.
using IconResourceLookup = std::function<std::span<const std::uint8_t>(int id)>;
void SetIconResourceLookup(IconResourceLookup lookup);

// The image of icon resource `id` for a big (32 x 32) or small (16 x 16) icon; nullptr
// when there is no lookup, no such resource or no readable image in it.
std::shared_ptr<const IconImage> LoadIconResource(int id, bool big);

}  // namespace halvex
