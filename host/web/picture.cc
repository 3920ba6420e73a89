// Mode 13h pixels to canvas pixels.
#include "host/web/picture.h"

#include <algorithm>
#include <array>
#include <cstring>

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
  // Each colour's four bytes as one word, in memory order, so a pixel is one look-up and one
  // store: 64,000 of them a frame on the page's one thread.
  const std::array<pc::Rgba8, 256> colours = pc::DacRgba(dac);
  std::array<uint32_t, 256> words;
  for (int i = 0; i < 256; ++i) std::memcpy(&words[i], colours[i].data(), 4);
  const size_t count = std::min(pixels.size(), rgba.size() / 4);
  uint8_t* out = rgba.data();
  for (size_t i = 0; i < count; ++i, out += 4) std::memcpy(out, &words[pixels[i]], 4);
}

}  // namespace host
