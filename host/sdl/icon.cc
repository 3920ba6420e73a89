// The icon is drawn here rather than loaded, so the window has it wherever the program runs.
#include "host/sdl/icon.h"

namespace host {
namespace {

constexpr uint32_t kGrass = 0xFF00A800;
constexpr uint32_t kGrassLight = 0xFF54FC54;
constexpr uint32_t kWater = 0xFF0000A8;
constexpr uint32_t kWaterLight = 0xFF5454FC;
constexpr uint32_t kEdge = 0xFF000000;

// One 16 x 16 tile: grass with a scatter of lighter blades, or water with diagonal ripples.
uint32_t TilePixel(bool water, int x, int y) {
  if (water) return (x + 2 * y) % 8 == 0 ? kWaterLight : kWater;
  return (x * 7 + y * 3) % 11 == 0 ? kGrassLight : kGrass;
}

}  // namespace

std::array<uint32_t, kIconSize * kIconSize> WindowIcon() {
  std::array<uint32_t, kIconSize * kIconSize> icon{};
  for (int y = 0; y < kIconSize; ++y) {
    for (int x = 0; x < kIconSize; ++x) {
      const bool water = (x < 16) != (y < 16);
      const bool edge = x == 0 || y == 0 || x == kIconSize - 1 || y == kIconSize - 1;
      icon[y * kIconSize + x] = edge ? kEdge : TilePixel(water, x % 16, y % 16);
    }
  }
  return icon;
}

}  // namespace host
