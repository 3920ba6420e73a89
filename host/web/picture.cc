// Mode 13h pixels to canvas pixels.
#include "host/web/picture.h"

#include <algorithm>
#include <array>

#include "pc/emulator/hardware/vga.h"

namespace host {

void CanvasPicture(std::span<const uint8_t> pixels, std::span<const uint8_t, 768> dac,
                   bool graphics, std::span<uint8_t> rgba) {
  if (!graphics) {
    for (size_t i = 0; i < rgba.size(); i += 4) {
      rgba[i] = rgba[i + 1] = rgba[i + 2] = 0;
      rgba[i + 3] = 0xFF;
    }
    return;
  }
  const std::array<pc::Rgba8, 256> colours = pc::DacRgba(dac);
  const size_t count = std::min(pixels.size(), rgba.size() / 4);
  for (size_t i = 0; i < count; ++i) {
    std::copy(colours[pixels[i]].begin(), colours[pixels[i]].end(), rgba.begin() + i * 4);
  }
}

}  // namespace host
