// The program's table of the default 256-colour palette, loaded with INT 10h function 1012h.
#pragma once

#include <array>
#include <cstdint>

namespace viewer {

extern const std::array<uint8_t, 768> kPaletteTable;

}  // namespace viewer
