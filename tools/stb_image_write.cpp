// stb_image_write's JPEG and PNG writers, compiled into the faceplate generator itself
// so that no tool needs libstb at run time.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
