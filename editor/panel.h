// The faceplate photograph carried inside the object, and its decoding.
#pragma once

#include "editor/window.h"

#include <cstddef>

// The faceplate: a baseline JPEG, 2000 x 240 pixels, 3 components (built from
// editor/assets/faceplate.jpg).
extern const unsigned char OEQPANEL_JPG[];
extern const std::size_t OEQPANEL_JPG_SIZE;

namespace oeqgui {

// Decodes OEQPANEL_JPG into a new RGB24 image surface; null when the bytes do not
// decode.
SurfacePtr decodePanel();

// Decodes any JPEG (or other image stb_image reads) held in memory into an RGB24
// image surface; null on failure.
SurfacePtr decodeImage(const unsigned char* data, std::size_t size);

} // namespace oeqgui
