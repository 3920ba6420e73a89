// tiledemo-icon-png: writes the window's own icon as a PNG of a given size, for the desktop's
// icon theme. Built, not installed: the package's hicolor icons are made with it.
//   tiledemo-icon-png SIZE OUT.png
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/files/output_file.h"
#include "host/files/png_bytes.h"
#include "host/sdl/icon.h"

namespace {

using Icon = std::array<uint32_t, host::kIconSize * host::kIconSize>;

// One channel (shift 0, 8, 16 or 24) of the icon's ARGB pixel at (x, y).
int Channel(const Icon& icon, int x, int y, int shift) {
  return static_cast<int>(icon[y * host::kIconSize + x] >> shift) & 0xFF;
}

// The icon at size x size as RGBA rows. Larger sizes repeat each pixel, so the tiles stay
// sharp as they are in the window; smaller ones average each block, so the black edge and the
// grass blades of every part still count.
std::vector<uint8_t> Scaled(const Icon& icon, int size) {
  std::vector<uint8_t> rgba;
  rgba.reserve(static_cast<size_t>(size) * size * 4);
  const int block = size < host::kIconSize ? host::kIconSize / size : 1;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const int x0 = size < host::kIconSize ? x * block : x * host::kIconSize / size;
      const int y0 = size < host::kIconSize ? y * block : y * host::kIconSize / size;
      for (int shift : {16, 8, 0, 24}) {
        int sum = 0;
        for (int dy = 0; dy < block; ++dy) {
          for (int dx = 0; dx < block; ++dx) sum += Channel(icon, x0 + dx, y0 + dy, shift);
        }
        rgba.push_back(static_cast<uint8_t>((sum + block * block / 2) / (block * block)));
      }
    }
  }
  return rgba;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: tiledemo-icon-png SIZE OUT.png\n");
    return 64;
  }
  const int size = std::atoi(argv[1]);
  // Sizes below the icon's own must divide it, so that each pixel averages a whole block.
  if (size < 1 || size > 1024 || (size < host::kIconSize && host::kIconSize % size != 0)) {
    std::fprintf(stderr, "tiledemo-icon-png: no icon of size %s\n", argv[1]);
    return 64;
  }
  const std::vector<uint8_t> rgba = Scaled(host::WindowIcon(), size);
  std::string png, error;
  if (!host::EncodePng(size, size, host::PngPixels::kRgba, rgba.data(), {}, png, error) ||
      !host::WriteOutputFile(argv[2], png, error)) {
    std::fprintf(stderr, "tiledemo-icon-png: %s\n", error.c_str());
    return 74;
  }
  return 0;
}
