// The faceplate photograph carried inside the object, and its decoding.
#pragma once

#include <cstddef>

typedef struct _cairo_surface cairo_surface_t;

// The faceplate: a baseline JPEG, 2000 x 240 pixels, 3 components (built from
// editor/assets/faceplate.jpg).
extern const unsigned char OEQPANEL_JPG[];
extern const std::size_t OEQPANEL_JPG_SIZE;

namespace oeqgui {

// Decodes OEQPANEL_JPG into a new RGB24 image surface (the caller owns it); null when
// the bytes do not decode.
cairo_surface_t* decodePanel();

// Decodes any JPEG (or other image stb_image reads) held in memory into an RGB24
// image surface; null on failure.
cairo_surface_t* decodeImage(const unsigned char* data, std::size_t size);

} // namespace oeqgui
