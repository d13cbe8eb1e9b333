/*
 * Decodes a compressed image held in memory with stb_image into a new cairo RGB24 surface, and
 * decodePanel applies this to the embedded faceplate bytes. The decoded pixels sit in a unique_ptr
 * with stbi_image_free, so they are freed on every return path.
 */
#include "editor/panel.h"

#include <cairo.h>
#include <stb/stb_image.h>

#include <climits>
#include <cstdint>

namespace oeqgui {

namespace {
struct StbFree {
    void operator()(unsigned char* p) const { stbi_image_free(p); }
};
} // namespace

SurfacePtr decodeImage(const unsigned char* data, std::size_t size) {
    // stb_image takes the length as an int, so larger inputs are refused.
    if (!data || size == 0 || size > std::size_t(INT_MAX)) return nullptr;
    int w = 0, h = 0, comp = 0;
    // 3 components: 8-bit R, G, B per pixel, rows top to bottom, 3 * w bytes each.
    const std::unique_ptr<unsigned char, StbFree> rgb(
        stbi_load_from_memory(data, int(size), &w, &h, &comp, 3));
    if (!rgb) return nullptr;
    SurfacePtr s(cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h));
    if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    // Flush before writing pixels directly, and mark the surface dirty afterwards so cairo drops
    // any cached copy.
    cairo_surface_flush(s.get());
    unsigned char* dst = cairo_image_surface_get_data(s.get());
    const int stride = cairo_image_surface_get_stride(s.get());
    for (int y = 0; y < h; ++y) {
        // Source rows are packed at 3 * w bytes; destination rows use cairo's stride, which may be
        // longer.
        const unsigned char* in = rgb.get() + std::size_t(y) * 3 * w;
        // RGB24 is a native-endian 0xFFRRGGBB word per pixel.
        uint32_t* out = reinterpret_cast<uint32_t*>(dst + std::size_t(y) * stride);
        for (int x = 0; x < w; ++x, in += 3)
            out[x] = 0xFF000000u | uint32_t(in[0]) << 16 | uint32_t(in[1]) << 8 | in[2];
    }
    cairo_surface_mark_dirty(s.get());
    return s;
}

SurfacePtr decodePanel() {
    return decodeImage(OEQPANEL_JPG, OEQPANEL_JPG_SIZE);
}

} // namespace oeqgui
