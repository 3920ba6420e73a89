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
  // its pixels as RGBA too, four bytes a pixel, row by row, without gamma correction.
  bool indexed = false;
  std::vector<uint8_t> indices;
  std::vector<Rgba> palette;
  std::vector<uint8_t> rgba;
};

// Whether a PNG's checksums (each chunk's CRC, the zlib stream's Adler-32) are checked. Only
// the PNG fuzz target passes them over, so that its changed inputs reach the chunks and pixels
// behind them rather than all failing the first CRC.
enum class PngChecksums { kChecked, kIgnored };

// Reads a PNG from its bytes. A picture of more than `max_pixels` pixels is refused from its
// header, before any of it is decoded. Throws Error naming `name`.
PngPicture DecodePng(const std::string& bytes, const std::string& name, uint32_t max_pixels,
                     PngChecksums checksums = PngChecksums::kChecked);

// An 8-bit palette PNG of these indices and palette entries (at most 256).
std::string EncodeIndexedPng(int width, int height, const std::vector<uint8_t>& indices,
                             const std::vector<Rgba>& palette);
// An RGBA PNG.
std::string EncodeRgbaPng(int width, int height, const std::vector<uint8_t>& rgba);

}  // namespace assets
