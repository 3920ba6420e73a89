// PNG decoding with libpng's full interface (the simplified one does not promise to keep a
// palette image's indices); the encoding is the screen dumps' own.
#include "assets/png_io.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <utility>

#include "assets/files.h"
#include "host/files/png_bytes.h"

namespace assets {
namespace {

struct Source {
  const std::string* bytes;
  size_t position = 0;
  char error[200] = "";
};

void ReadBytes(png_structp png, png_bytep out, png_size_t count) {
  Source* source = static_cast<Source*>(png_get_io_ptr(png));
  if (count > source->bytes->size() - source->position) png_error(png, "the file ends early");
  std::memcpy(out, source->bytes->data() + source->position, count);
  source->position += count;
}

void OnError(png_structp png, png_const_charp message) {
  Source* source = static_cast<Source*>(png_get_error_ptr(png));
  std::snprintf(source->error, sizeof source->error, "%s", message);
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// The most libpng may allocate for one chunk's data: far more than a palette (768 bytes), its
// transparency (256) or a piece of the pixel data (read 8 KiB at a time) takes.
constexpr png_alloc_size_t kChunkBytes = 64 * 1024;

uint32_t Big32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (size_t i = at; i < at + 4; ++i) value = value << 8 | static_cast<uint8_t>(bytes[i]);
  return value;
}

// The length of the tRNS chunk between the PLTE chunk and the image data, or 0 when there is
// none. libpng keeps no record of a tRNS chunk it refuses, so its length is read from the file.
uint32_t TransparencyLength(const std::string& bytes) {
  bool after_palette = false;
  for (size_t at = 8; bytes.size() - at >= 12;) {
    const uint32_t length = Big32(bytes, at);
    const std::string type = bytes.substr(at + 4, 4);
    if (type == "IDAT" || length > bytes.size() - at - 12) break;
    if (type == "PLTE") after_palette = true;
    if (type == "tRNS" && after_palette) return length;
    at += 12 + length;
  }
  return 0;
}

// Reads the picture's data and the chunks after it only for the errors they hold: libpng
// decodes each row in its own buffers, and nothing is kept.
void ReadThrough(png_structp png, png_infop info) {
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, nullptr, nullptr);
  png_read_end(png, nullptr);
}

// A 16-bit image's pixels, read as 8 bytes a pixel (each sample high byte first) into `rgba`,
// made into its 16-bit samples and its 8-bit RGBA of their high bytes.
void SplitWideSamples(PngPicture& picture) {
  const std::vector<uint8_t> wide = std::move(picture.rgba);
  picture.rgba16.resize(wide.size() / 2);
  picture.rgba.resize(wide.size() / 2);
  for (size_t i = 0; i < picture.rgba16.size(); ++i) {
    picture.rgba16[i] = static_cast<uint16_t>(wide[2 * i] << 8 | wide[2 * i + 1]);
    picture.rgba[i] = wide[2 * i];
  }
}

// The decoding proper. Only plain data lives across the setjmp: the picture's vectors are
// sized before the jump point can be reached again, and nothing is destroyed by a jump.
bool Decode(Source& source, uint32_t max_pixels, PngChecksums checksums, PngPicture& picture,
            bool& too_large) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, OnError, OnWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  std::vector<png_bytep> rows;
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &source, ReadBytes);
  if (checksums == PngChecksums::kIgnored) {
    png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
#ifdef PNG_IGNORE_ADLER32
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
  }
  // A tile needs the header, the palette and its transparency, and the pixels: every other chunk
  // is passed over unread, and none may make libpng allocate more than kChunkBytes, whatever
  // length its header claims.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  png_set_chunk_malloc_max(png, kChunkBytes);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  picture.width = static_cast<int>(width);
  picture.height = static_cast<int>(height);
  if (uint64_t{width} * height > max_pixels) {
    too_large = true;
    ReadThrough(png, info);
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  const int colour_type = png_get_color_type(png, info);
  const bool wide = png_get_bit_depth(png, info) == 16;
  picture.indexed = colour_type == PNG_COLOR_TYPE_PALETTE;
  std::vector<uint8_t>& out = picture.indexed ? picture.indices : picture.rgba;
  if (picture.indexed) {
    png_colorp entries = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &entries, &count);
    png_bytep alpha = nullptr;
    int alpha_count = 0;
    png_get_tRNS(png, info, &alpha, &alpha_count, nullptr);
    // libpng refuses such a chunk whole; whatever it kept of one, none of it is used.
    const uint32_t transparency = TransparencyLength(*source.bytes);
    if (transparency > static_cast<uint32_t>(count)) {
      picture.invalid_transparency = static_cast<int>(transparency);
      alpha_count = 0;
    }
    picture.palette.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      picture.palette[i] = {entries[i].red, entries[i].green, entries[i].blue,
                            static_cast<uint8_t>(i < alpha_count ? alpha[i] : 255)};
    }
    png_set_packing(png);  // one index a byte at any bit depth
  } else {
    // 16-bit samples are kept whole, so that the nearest VGA colour is found from all of them.
    png_set_expand(png);  // grey below 8 bits to 8, a tRNS colour to alpha
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, wide ? 0xFFFF : 0xFF, PNG_FILLER_AFTER);
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const size_t row_bytes = png_get_rowbytes(png, info);
  const size_t pixel_bytes = picture.indexed ? 1 : wide ? 8 : 4;
  if (row_bytes != width * pixel_bytes) png_error(png, "unexpected pixel format");
  out.resize(row_bytes * height);
  rows.resize(height);
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = out.data() + y * row_bytes;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  if (wide) SplitWideSamples(picture);
  return true;
}

std::string SizeRefusal(const PngPicture& picture, uint32_t max_pixels, const std::string& fit) {
  return std::to_string(picture.width) + " x " + std::to_string(picture.height) +
         " pixels; a tile holds at most " + std::to_string(max_pixels) +
         " (16 x 16 for a full tile)" + (fit.empty() ? "" : "; scale it or cut it to " + fit);
}

std::string Encode(int width, int height, host::PngPixels kind, const void* pixels,
                   std::span<const Rgba> palette) {
  std::string bytes, error;
  if (!host::EncodePng(width, height, kind, pixels, palette, bytes, error))
    throw Error("PNG encoding failed: " + error);
  return bytes;
}

}  // namespace

PngPicture DecodePng(const std::string& bytes, const std::string& name, uint32_t max_pixels,
                     PngChecksums checksums, const std::string& fit) {
  if (bytes.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) != 0)
    throw Error(name + ": not a PNG file");
  Source source{&bytes};
  PngPicture picture;
  bool too_large = false;
  if (!Decode(source, max_pixels, checksums, picture, too_large)) {
    const std::string damage = std::string("not a readable PNG: ") + source.error;
    if (!too_large) throw Error(name + ": " + damage);
    const std::string size = SizeRefusal(picture, max_pixels, fit);
    if (source.error[0] == '\0') throw Error(name + ": " + size);
    throw Error(name + ": " + damage + "; it is too large as well: " + size);
  }
  if (picture.indexed) {
    picture.rgba.resize(picture.indices.size() * 4);
    for (size_t i = 0; i < picture.indices.size(); ++i) {
      const uint8_t index = picture.indices[i];
      if (index >= picture.palette.size())
        throw Error(name + ": a pixel has index " + std::to_string(index) +
                    ", past the palette's " + std::to_string(picture.palette.size()) + " entries");
      std::memcpy(&picture.rgba[i * 4], picture.palette[index].data(), 4);
    }
  }
  return picture;
}

std::string EncodeIndexedPng(int width, int height, const std::vector<uint8_t>& indices,
                             const std::vector<Rgba>& palette) {
  return Encode(width, height, host::PngPixels::kIndexed, indices.data(), palette);
}

std::string EncodeRgbaPng(int width, int height, const std::vector<uint8_t>& rgba) {
  return Encode(width, height, host::PngPixels::kRgba, rgba.data(), {});
}

}  // namespace assets
