/* The image decoder's implementation, for the image fuzz target. */
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
