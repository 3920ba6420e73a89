// The VGA's picture as the canvas takes it: mode 13h pixels through the DAC, four bytes a pixel.
#pragma once

#include <cstdint>
#include <span>

#include "pc/memory.h"

namespace host {

inline constexpr int kCanvasWidth = pc::kScreenWidth;
inline constexpr int kCanvasHeight = pc::kScreenHeight;
inline constexpr int kCanvasBytes = kCanvasWidth * kCanvasHeight * 4;

// Writes red, green, blue and an opaque alpha for each of the 320 x 200 pixels into `rgba`
// (kCanvasBytes). Each 6-bit component's top bits are repeated in its two low bits, so 3Fh
// becomes FFh, as in the window. Without `graphics` (a text mode, which the page does not show)
// every pixel is black.
void CanvasPicture(std::span<const uint8_t> pixels, std::span<const uint8_t, 768> dac,
                   bool graphics, std::span<uint8_t> rgba);

}  // namespace host
