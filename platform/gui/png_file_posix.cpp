// PNG files through cairo.
#include "platform/gui/png_file.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>

namespace halvex {

namespace {

struct PngReader {
    std::span<const std::uint8_t> data;
    std::size_t at = 0;
};

cairo_status_t ReadPng(void* closure, unsigned char* out, unsigned int length) {
    auto* reader = static_cast<PngReader*>(closure);
    if (length > reader->data.size() - reader->at) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, reader->data.data() + reader->at, length);
    reader->at += length;
    return CAIRO_STATUS_SUCCESS;
}

bool SizeOk(int width, int height) {
    return width > 0 && height > 0 && width <= kMaxIconSide && height <= kMaxIconSide;
}

}  // namespace

bool WritePngFile(const std::filesystem::path& file, const Surface& surface) {
    if (surface.IsEmpty()) return false;
    // cairo only reads the buffer here; RGB24 ignores the top byte.
    cairo_surface_t* image = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(surface.Data())), CAIRO_FORMAT_RGB24,
        surface.Width(), surface.Height(), surface.Stride());
    const bool ok = cairo_surface_status(image) == CAIRO_STATUS_SUCCESS &&
                    cairo_surface_write_to_png(image, file.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(image);
    return ok;
}

std::optional<IconImage> DecodePngImage(std::span<const std::uint8_t> entry) {
    PngReader reader{entry};
    cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(ReadPng, &reader);
    std::optional<IconImage> result;
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        cairo_surface_flush(surface);
        const cairo_format_t format = cairo_image_surface_get_format(surface);
        IconImage image;
        image.width = cairo_image_surface_get_width(surface);
        image.height = cairo_image_surface_get_height(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        if (data && SizeOk(image.width, image.height) &&
            (format == CAIRO_FORMAT_ARGB32 || format == CAIRO_FORMAT_RGB24)) {
            image.argb.resize(static_cast<std::size_t>(image.width) * image.height);
            for (int y = 0; y < image.height; ++y) {
                const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
                for (int x = 0; x < image.width; ++x) {
                    std::uint32_t p = row[x];
                    if (format == CAIRO_FORMAT_RGB24) p |= 0xFF000000u;
                    // cairo's pixels are premultiplied.
                    const std::uint32_t a = p >> 24;
                    auto channel = [&](int shift) -> std::uint32_t {
                        const std::uint32_t c = (p >> shift) & 0xFFu;
                        return a == 0 ? 0 : std::min<std::uint32_t>(255, (c * 255 + a / 2) / a);
                    };
                    image.argb[static_cast<std::size_t>(y) * image.width + x] =
                        a == 0 ? 0 : (a << 24) | (channel(16) << 16) | (channel(8) << 8) | channel(0);
                }
            }
            result = std::move(image);
        }
    }
    cairo_surface_destroy(surface);
    return result;
}

}  // namespace halvex
