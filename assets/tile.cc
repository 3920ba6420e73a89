// Tiles between tile files and PNGs, in the VGA default palette's colours.
#include "assets/tile.h"

#include <cstring>
#include <limits>

#include "pc/emulator/vga.h"

namespace assets {
namespace {

constexpr uint16_t kSavedSegment = 0x9000;  // recorded in the header, never used by the loader

void Put16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

bool SameColour(const Rgba& a, const Rgba& b) {
  return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

}  // namespace

const std::vector<Rgba>& VgaPalette() {
  static const std::vector<Rgba> palette = [] {
    const std::array<pc::Rgba8, 256> colours = pc::DacRgba(pc::DefaultPalette());
    return std::vector<Rgba>(colours.begin(), colours.end());
  }();
  return palette;
}

Tile TileFromImage(const viewer::ImageBytes& image) {
  Tile tile;
  tile.width = (image[0] | image[1] << 8) >> 3;
  tile.height = image[2] | image[3] << 8;
  // The loader refuses an image with more pixels than its array holds.
  const size_t count = static_cast<size_t>(tile.width) * tile.height;
  tile.pixels.assign(image.begin() + 4, image.begin() + 4 + static_cast<ptrdiff_t>(count));
  return tile;
}

std::string TileFile(const Tile& tile) {
  std::string data;
  Put16(data, static_cast<uint16_t>(tile.width * 8));
  Put16(data, static_cast<uint16_t>(tile.height));
  data.append(tile.pixels.begin(), tile.pixels.end());
  std::string file(1, '\xFD');
  Put16(file, kSavedSegment);
  Put16(file, 0);
  Put16(file, static_cast<uint16_t>(data.size()));
  return file + data;
}

Tile TileFromPicture(const PngPicture& picture, const std::string& name, Warnings& warnings) {
  const std::vector<Rgba>& vga = VgaPalette();
  Tile tile{picture.width, picture.height, {}};
  int moved = 0, partly_transparent = 0;
  const size_t count = static_cast<size_t>(picture.width) * picture.height;
  for (size_t i = 0; i < count; ++i) {
    Rgba colour;
    std::memcpy(colour.data(), &picture.rgba[i * 4], 4);
    const int index = picture.indexed ? picture.indices[i] : -1;
    if (colour[3] == 0 || index == 0) {
      tile.pixels.push_back(0);
      continue;
    }
    if (colour[3] < 255) ++partly_transparent;
    if (index > 0 && SameColour(colour, vga[index])) {
      tile.pixels.push_back(static_cast<uint8_t>(index));
      continue;
    }
    int best = 1;
    long best_distance = std::numeric_limits<long>::max();
    for (int k = 1; k < 256 && best_distance > 0; ++k) {
      long d = 0;
      for (int c = 0; c < 3; ++c) d += long{colour[c] - vga[k][c]} * (colour[c] - vga[k][c]);
      if (d < best_distance) {
        best = k;
        best_distance = d;
      }
    }
    if (best_distance > 0) ++moved;
    tile.pixels.push_back(static_cast<uint8_t>(best));
  }
  if (moved > 0) {
    warnings.push_back(name + ": " + Count(moved) +
                       " pixels are not colours of the VGA default palette and take the nearest");
  }
  if (partly_transparent > 0) {
    warnings.push_back(name + ": " + Count(partly_transparent) +
                       " pixels are partly transparent and become opaque; only alpha 0 is the "
                       "key colour");
  }
  if (tile.width != viewer::kTileSize || tile.height != viewer::kTileSize) {
    warnings.push_back(name + ": " + std::to_string(tile.width) + " x " +
                       std::to_string(tile.height) +
                       " is not a full tile: the viewer draws it from the top-left corner of "
                       "each 16 x 16 cell, in its own size");
  }
  return tile;
}

std::string TilePng(const Tile& tile, int scale, const std::string& name) {
  if (tile.width == 0 || tile.height == 0) {
    throw Error(name + ": the image is empty (" + std::to_string(tile.width) + " x " +
                std::to_string(tile.height) + "), so the viewer draws nothing for it");
  }
  const int width = tile.width * scale, height = tile.height * scale;
  std::vector<uint8_t> indices(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      indices[static_cast<size_t>(y) * width + x] =
          tile.pixels[static_cast<size_t>(y / scale) * tile.width + x / scale];
  }
  std::vector<Rgba> palette = VgaPalette();
  palette[0][3] = 0;  // the key colour
  return EncodeIndexedPng(width, height, indices, palette);
}

}  // namespace assets
