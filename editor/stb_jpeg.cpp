// stb_image's decoder, compiled into the editor so that the plugin needs no image
// library at run time (a desktop has no libstb). Only the JPEG reader is built: the
// faceplate is a baseline JPEG, and decodeImage reads nothing else. The declarations
// panel.cpp sees are the header's plain ones; the options below only leave code out.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO  // images come from memory only
#define STBI_NO_LINEAR // no float (HDR) conversions
#define STBI_NO_HDR
#include <stb/stb_image.h>
