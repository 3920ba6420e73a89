// libpng's simplified writer, asked once for the size and once for the bytes.
#include "host/files/png_bytes.h"

#include <png.h>

#include <cstring>
#include <vector>

namespace host {

bool EncodePng(int width, int height, PngPixels kind, const void* pixels,
               std::span<const std::array<uint8_t, 4>> palette, std::string& png,
               std::string& error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  int stride = width;
  std::vector<uint8_t> colormap;
  switch (kind) {
    case PngPixels::kRgb:
      image.format = PNG_FORMAT_RGB;
      stride = width * 3;
      break;
    case PngPixels::kRgba:
      image.format = PNG_FORMAT_RGBA;
      stride = width * 4;
      break;
    case PngPixels::kIndexed:
      image.format = PNG_FORMAT_RGBA_COLORMAP;
      image.colormap_entries = static_cast<png_uint_32>(palette.size());
      for (const auto& entry : palette) colormap.insert(colormap.end(), entry.begin(), entry.end());
      break;
  }
  const void* map = colormap.empty() ? nullptr : colormap.data();
  png_alloc_size_t size = 0;
  png.clear();
  if (png_image_write_to_memory(&image, nullptr, &size, 0, pixels, stride, map)) {
    png.resize(size);
    if (!png_image_write_to_memory(&image, png.data(), &size, 0, pixels, stride, map)) png.clear();
  }
  if (png.empty()) {
    error = image.message;
    png_image_free(&image);
    return false;
  }
  png.resize(size);
  return true;
}

}  // namespace host
