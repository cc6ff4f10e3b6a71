// The BMP loader on arbitrary bytes: BMP files and packed DIBs.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/gui/bmp_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::shared_ptr<halvex::Surface> bitmap = halvex::DecodeBmp(std::span<const std::uint8_t>(data, size));
    if (bitmap == nullptr) return 0;
    // A decoded bitmap has a real size within the limits, and every pixel is readable.
    const int width = bitmap->Width();
    const int height = bitmap->Height();
    if (width <= 0 || height <= 0 || width > halvex::Surface::kMaxSide || height > halvex::Surface::kMaxSide)
        __builtin_trap();
    std::uint32_t all = 0;
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* row = bitmap->Row(y);
        for (int x = 0; x < width; ++x) all |= row[x];
    }
    if ((all & 0xFF000000u) != 0) __builtin_trap();  // 0x00RRGGBB only
    return 0;
}
