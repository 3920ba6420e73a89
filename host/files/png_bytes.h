// PNG files made in memory with libpng, for every writer of PNGs: the screen dumps, the file
// tools' tiles and the tests' pictures. Written to disk by the caller, so a failed write can
// leave what was there before.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace host {

enum class PngPixels {
  kRgb,      // three bytes a pixel
  kRgba,     // four bytes a pixel
  kIndexed,  // one byte a pixel, an index into `palette`
};

// The PNG of a width x height picture whose rows follow each other in `pixels`; false with
// `error` set when libpng cannot make it.
bool EncodePng(int width, int height, PngPixels kind, const void* pixels,
               std::span<const std::array<uint8_t, 4>> palette, std::string& png,
               std::string& error);

// How tall a pixel is against its width, as a PNG's pHYs chunk says it: `across` pixels a unit
// across and `down` pixels a unit down, the unit unstated.
struct PixelAspect {
  uint32_t across = 1, down = 1;
};

// The PNG of a picture of one byte a pixel, each an index into `palette` (its alpha unused),
// made in one pass with no row filtering: the filters pay for themselves on photographs, not on
// the flat runs of a palette picture, where they cost time and bytes. False with `error` set
// when libpng cannot make it.
bool EncodePalettePng(int width, int height, const uint8_t* pixels,
                      std::span<const std::array<uint8_t, 4>> palette, PixelAspect aspect,
                      std::string& png, std::string& error);

}  // namespace host
