// libpng's simplified writer, asked once for the size and once for the bytes; and its full
// writer for the palette pictures of the screen, in one pass into memory.
#include "host/files/png_bytes.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace host {
namespace {

// Where libpng's writer puts its bytes and its last error. libpng reports an error by a
// longjmp out of its own frames, so it keeps nothing with a destructor of its own.
struct PngSink {
  std::string* png;
  char message[256];
};

void AppendBytes(png_structp writer, png_bytep data, size_t size) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(writer));
  sink->png->append(reinterpret_cast<const char*>(data), size);
}

void NoFlush(png_structp) {}

[[noreturn]] void OnPngError(png_structp writer, png_const_charp message) {
  auto* sink = static_cast<PngSink*>(png_get_error_ptr(writer));
  std::snprintf(sink->message, sizeof sink->message, "%s", message);
  png_longjmp(writer, 1);
}

void IgnoreWarning(png_structp, png_const_charp) {}

// Everything that libpng may leave by its longjmp, with only plain data in its frame.
bool WritePalettePng(png_structp writer, png_infop info, int width, int height,
                     const uint8_t* pixels, const png_color* colours, int colour_count,
                     PixelAspect aspect) {
  if (setjmp(png_jmpbuf(writer))) return false;
  png_set_IHDR(writer, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(writer, info, colours, colour_count);
  png_set_pHYs(writer, info, aspect.across, aspect.down, PNG_RESOLUTION_UNKNOWN);
  png_set_filter(writer, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_write_info(writer, info);
  for (int y = 0; y < height; ++y)
    png_write_row(writer, pixels + static_cast<size_t>(y) * static_cast<size_t>(width));
  png_write_end(writer, nullptr);
  return true;
}

}  // namespace

bool EncodePalettePng(int width, int height, const uint8_t* pixels,
                      std::span<const std::array<uint8_t, 4>> palette, PixelAspect aspect,
                      std::string& png, std::string& error) {
  std::vector<png_color> colours;
  for (const auto& entry : palette) colours.push_back({entry[0], entry[1], entry[2]});
  png.clear();
  PngSink sink{&png, "cannot start libpng's writer"};
  png_structp writer =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, OnPngError, IgnoreWarning);
  png_infop info = writer ? png_create_info_struct(writer) : nullptr;
  bool ok = false;
  if (info) {
    png_set_write_fn(writer, &sink, AppendBytes, NoFlush);
    ok = WritePalettePng(writer, info, width, height, pixels, colours.data(),
                         static_cast<int>(colours.size()), aspect);
  }
  png_destroy_write_struct(writer ? &writer : nullptr, info ? &info : nullptr);
  if (!ok) {
    png.clear();
    error = sink.message;
  }
  return ok;
}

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
