// PNG files of small pictures: read with their palette indices kept, written indexed or RGBA.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace assets {

using Rgba = std::array<uint8_t, 4>;

struct PngPicture {
  int width = 0;
  int height = 0;
  // A palette image keeps its indices and palette (alpha from its tRNS chunk); every image has
  // its pixels as RGBA too, four bytes a pixel, row by row, without gamma correction (of 16-bit
  // samples, the high bytes).
  bool indexed = false;
  std::vector<uint8_t> indices;
  std::vector<Rgba> palette;
  std::vector<uint8_t> rgba;
  // An image of 16-bit samples has its pixels in full here too, four samples a pixel; any other
  // has none.
  std::vector<uint16_t> rgba16;
  // The entries of a palette image's tRNS chunk when it has more than the palette, which makes
  // it invalid: it is passed over and every entry is opaque. 0 for any other.
  int invalid_transparency = 0;
};

// Whether a PNG's checksums (each chunk's CRC, the zlib stream's Adler-32) are checked. Only
// the PNG fuzz target passes them over, so that its changed inputs reach the chunks and pixels
// behind them rather than all failing the first CRC.
enum class PngChecksums { kChecked, kIgnored };

// Reads a PNG from its bytes. A picture of more than `max_pixels` pixels is refused without
// being kept, but only once its data has been read through, a row at a time, so that a damaged
// file is called damaged first; the refusal says to scale or cut it to `fit` ("16 x 16") when
// that is given. Throws Error naming `name`.
PngPicture DecodePng(const std::string& bytes, const std::string& name, uint32_t max_pixels,
                     PngChecksums checksums = PngChecksums::kChecked, const std::string& fit = "");

// An 8-bit palette PNG of these indices and palette entries (at most 256).
std::string EncodeIndexedPng(int width, int height, const std::vector<uint8_t>& indices,
                             const std::vector<Rgba>& palette);
// An RGBA PNG.
std::string EncodeRgbaPng(int width, int height, const std::vector<uint8_t>& rgba);

}  // namespace assets
