// PNG through stb_image_write (Debian's libstb-dev), the one file that
// holds its implementation.
#include <vector>

#include "platform/comfort/screenshot.h"

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

std::string encodePng(const uint32_t* px, int w, int h) {
  if (!px || w <= 0 || h <= 0) return "";
  std::vector<unsigned char> rgb(size_t(w) * size_t(h) * 3);
  for (size_t i = 0; i < size_t(w) * size_t(h); ++i) {
    rgb[3 * i] = static_cast<unsigned char>(px[i] >> 16);
    rgb[3 * i + 1] = static_cast<unsigned char>(px[i] >> 8);
    rgb[3 * i + 2] = static_cast<unsigned char>(px[i]);
  }
  std::string out;
  const auto append = [](void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
  };
  if (!stbi_write_png_to_func(append, &out, w, h, 3, rgb.data(), w * 3)) return "";
  return out;
}
