// The VGA's picture in host colours: mode 13h pixels through the DAC, as 32-bit ARGB texels.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace host {

// 256 ARGB colours from the DAC's 768 6-bit components. Each component's top bits are repeated
// in the two low bits, so 00h stays black and 3Fh becomes full FFh.
std::array<uint32_t, 256> DacColours(std::span<const uint8_t, 768> dac);

// Writes 320 x 200 pixels (one byte each, row after row) as texels into rows `pitch` bytes
// apart; without `graphics` (a text mode, which the window does not show) every texel is black.
void ConvertPicture(std::span<const uint8_t> pixels, std::span<const uint8_t, 768> dac,
                    bool graphics, void* texels, int pitch);

}  // namespace host
