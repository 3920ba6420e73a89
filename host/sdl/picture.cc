// Mode 13h pixels to host texels.
#include "host/sdl/picture.h"

#include <cstring>

#include "host/sdl/geometry.h"
#include "pc/emulator/vga.h"

namespace host {
namespace {

constexpr uint32_t Expand(uint8_t v) { return pc::DacComponentTo8Bit(v); }

}  // namespace

std::array<uint32_t, 256> DacColours(std::span<const uint8_t, 768> dac) {
  std::array<uint32_t, 256> colours{};
  for (int i = 0; i < 256; ++i) {
    colours[i] = 0xFF000000u | Expand(dac[i * 3]) << 16 | Expand(dac[i * 3 + 1]) << 8 |
                 Expand(dac[i * 3 + 2]);
  }
  return colours;
}

void ConvertPicture(std::span<const uint8_t> pixels, std::span<const uint8_t, 768> dac,
                    bool graphics, void* texels, int pitch) {
  const std::array<uint32_t, 256> colours = DacColours(dac);
  for (int y = 0; y < kPictureHeight; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(texels) + y * pitch);
    if (!graphics) {
      for (int x = 0; x < kPictureWidth; ++x) row[x] = 0xFF000000u;
      continue;
    }
    const uint8_t* from = pixels.data() + y * kPictureWidth;
    for (int x = 0; x < kPictureWidth; ++x) row[x] = colours[from[x]];
  }
}

}  // namespace host
