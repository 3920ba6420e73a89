// The 8x8 character set the video BIOS draws in graphics modes: one byte a row, top row first,
// bit 7 the leftmost pixel.
#pragma once

#include <array>
#include <cstdint>

namespace pc {

// Printable ASCII (0x20-0x7E) has a drawn glyph; 0x00 is blank; every other code shows a small
// filled box so that stray bytes stay visible on screen.
const std::array<uint8_t, 8>& Glyph8x8(uint8_t code);

}  // namespace pc
