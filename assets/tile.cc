// Tiles between tile files and PNGs, in the VGA default palette's colours.
#include "assets/tile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include "assets/counts.h"
#include "pc/emulator/hardware/vga.h"

namespace assets {
namespace {

// Converts between sprite images, decoded PNG pictures and encoded PNGs, with the VGA default
// palette as the common colour table. One way, TileFromImage makes a Tile that TilePng writes out;
// the other way, TileFromPicture makes a Tile that TileFile writes out, and PreviewPng draws that
// picture and its tile side by side. A Tile's pixels lie row by row without gaps, so (x, y) is at
// y * width + x, and index 0 means transparent. The palette is the one piece of shared state: it
// is built on first use and stays constant.
constexpr uint16_t kSavedSegment = 0x9000;  // recorded in the header, never used by the loader

// Low byte first, as the PC stores a word: 9000h becomes 00 90.
void Put16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

// Alpha is left out, so a palette whose entry 0 is transparent black, as TilePng writes it, still
// matches the opaque entry 0 of VgaPalette.
bool SameColour(const Rgba& a, const Rgba& b) {
  return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

// A picture's samples at their own depth: 8 bits, or 16 bits, in which a VGA component v is
// v * 257.
class Samples {
 public:
  explicit Samples(const PngPicture& picture) : picture_(picture) {}
  // 257 maps the full 8-bit range onto the full 16-bit one: 255 * 257 = 65535.
  int scale() const { return picture_.rgba16.empty() ? 1 : 257; }
  int operator()(size_t pixel, int component) const {
    const size_t i = pixel * 4 + static_cast<size_t>(component);
    return picture_.rgba16.empty() ? picture_.rgba[i] : picture_.rgba16[i];
  }

 private:
  // Held by reference, so the picture must outlive this object.
  const PngPicture& picture_;
};

struct Nearest {
  int index;
  int64_t distance;  // squared, in the samples' units
};

// The first VGA entry (1-255) nearest to `pixel`'s colour.
Nearest NearestVgaEntry(const Samples& samples, size_t pixel) {
  const std::vector<Rgba>& vga = VgaPalette();
  Nearest best{1, std::numeric_limits<int64_t>::max()};
  // Entry 0 is left out because as a pixel it would be the key colour. The search stops at an
  // exact match, and the strict comparison below keeps the lowest index among equally near
  // entries.
  for (int k = 1; k < 256 && best.distance > 0; ++k) {
    // 64 bits are needed: three 16-bit differences squared can add up to about 1.29e10.
    int64_t d = 0;
    for (int c = 0; c < 3; ++c) {
      // A 16-bit sample of 32768 against a VGA component of 128 differs by 32768 - 128 * 257 =
      // -128.
      const int64_t difference = samples(pixel, c) - int64_t{vga[k][c]} * samples.scale();
      d += difference * difference;
    }
    if (d < best.distance) best = {k, d};
  }
  return best;
}

}  // namespace

const std::vector<Rgba>& VgaPalette() {
  // Built once, on the first call. Callers share this one vector, so one that wants to change an
  // entry must copy it first, as TilePng does.
  static const std::vector<Rgba> palette = [] {
    const std::array<pc::Rgba8, 256> colours = pc::DacRgba(pc::DefaultPalette());
    return std::vector<Rgba>(colours.begin(), colours.end());
  }();
  return palette;
}

Tile TileFromImage(const viewer::ImageBytes& image) {
  Tile tile;
  // The width word counts eight to a pixel: 128 gives 16 pixels, and so does 135, whose low three
  // bits are dropped.
  tile.width = (image[0] | image[1] << 8) >> 3;
  tile.height = image[2] | image[3] << 8;
  // The loader refuses an image with more pixels than its array holds.
  const size_t count = static_cast<size_t>(tile.width) * tile.height;
  tile.pixels.assign(image.begin() + 4, image.begin() + 4 + static_cast<ptrdiff_t>(count));
  return tile;
}

std::string TileFile(const Tile& tile) {
  // The image is built first because the header holds its length. A 16 x 16 tile has a width word
  // of 128 and 4 + 256 = 260 bytes of data, so its length word is 04 01 and the file has 267
  // bytes.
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

bool InVgaPalette(const PngPicture& picture) {
  // Without the test for an empty palette the loop would compare nothing and accept it.
  if (!picture.indexed || picture.palette.empty()) return false;
  const std::vector<Rgba>& vga = VgaPalette();
  // A palette shorter than 256 entries passes when the entries it has match.
  for (size_t i = 0; i < picture.palette.size(); ++i)
    if (!SameColour(picture.palette[i], vga[i])) return false;
  return true;
}

Tile TileFromPicture(const PngPicture& picture, const std::string& name, Warnings& warnings,
                     ColourReport* report) {
  const bool vga_indices = InVgaPalette(picture);
  const Samples samples(picture);
  Tile tile{picture.width, picture.height, {}};
  ColourReport counts;
  int64_t largest = 0;  // squared, in the samples' units
  int partly_transparent = 0;
  const size_t count = static_cast<size_t>(picture.width) * picture.height;
  for (size_t i = 0; i < count; ++i) {
    const int alpha = samples(i, 3);
    // Only a picture in the VGA palette has a key colour index; elsewhere index 0 is a colour
    // like any other, and only alpha makes a pixel transparent.
    if (alpha == 0 || (vga_indices && picture.indices[i] == 0)) {
      tile.pixels.push_back(0);
      ++counts.transparent;
      continue;
    }
    // Opaque is 255 in 8-bit samples and 65535 in 16-bit ones, so a 16-bit alpha of 65534 counts
    // as partly transparent.
    if (alpha < 255 * samples.scale()) ++partly_transparent;
    if (vga_indices) {
      tile.pixels.push_back(picture.indices[i]);
      continue;
    }
    const Nearest nearest = NearestVgaEntry(samples, i);
    if (nearest.distance > 0) ++counts.moved;
    largest = std::max(largest, nearest.distance);
    tile.pixels.push_back(static_cast<uint8_t>(nearest.index));
  }
  // The root is taken once, of the largest square, and brought back to 8-bit units: a 16-bit pixel
  // off by 128 in one component gives 128 / 257, shown as 0.5.
  counts.largest_error = std::sqrt(static_cast<double>(largest)) / samples.scale();
  if (picture.invalid_transparency > 0) {
    warnings.push_back(
        name + ": its transparency chunk (tRNS) has " +
        Counted(picture.invalid_transparency, "entry", "entries") + " for a palette of " +
        Counted(static_cast<long long>(picture.palette.size()), "colour", "colours") +
        ", which is not valid; it is passed over, so every colour is opaque");
  }
  if (counts.moved > 0) {
    warnings.push_back(name + ": " +
                       Counted(counts.moved,
                               "pixel is not a colour of the VGA default palette and takes",
                               "pixels are not colours of the VGA default palette and take") +
                       " the nearest (largest colour error " + ColourError(counts.largest_error) +
                       "); --preview shows the tile");
  }
  if (partly_transparent > 0) {
    warnings.push_back(name + ": " +
                       Counted(partly_transparent, "pixel is partly transparent and becomes",
                               "pixels are partly transparent and become") +
                       " opaque; only alpha 0 is the key colour");
  }
  if (tile.width != viewer::kTileSize || tile.height != viewer::kTileSize) {
    warnings.push_back(name + ": " + std::to_string(tile.width) + " x " +
                       std::to_string(tile.height) +
                       " is not a full tile: the viewer draws it from the top-left corner of "
                       "each 16 x 16 cell, in its own size");
  }
  if (report) *report = counts;
  return tile;
}

std::string ColourError(double error) {
  char text[16];
  std::snprintf(text, sizeof text, "%.1f", error);
  return text;
}

std::string PreviewPng(const PngPicture& picture, const Tile& tile, int scale) {
  constexpr uint8_t kLight = 0x99, kDark = 0x66, kBand = 0x80;
  // Source, a band one pixel wide, then the tile: a 16 x 16 tile at scale 8 gives 33 * 8 = 264 by
  // 128.
  const int width = (2 * tile.width + 1) * scale, height = tile.height * scale;
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4, 0xFF);
  const std::vector<Rgba>& vga = VgaPalette();
  // Fills the scale x scale block of picture pixel (px, py). At scale 8 the chequer changes every
  // 4 output pixels.
  auto put = [&](int px, int py, const Rgba& colour) {
    for (int y = py * scale; y < (py + 1) * scale; ++y) {
      for (int x = px * scale; x < (px + 1) * scale; ++x) {
        uint8_t* out = &rgba[(static_cast<size_t>(y) * width + x) * 4];
        // The source over a chequer of half-pixel squares, so that its alpha shows.
        const bool light = ((x * 2 / scale) + (y * 2 / scale)) % 2 == 0;
        const int back = light ? kLight : kDark;
        // Blends by alpha: a component of 255 at alpha 128 over the light grey 153 gives (255 *
        // 128 + 153 * 127) / 255 = 204.
        for (int c = 0; c < 3; ++c)
          out[c] = static_cast<uint8_t>((colour[c] * colour[3] + back * (255 - colour[3])) / 255);
      }
    }
  };
  for (int y = 0; y < tile.height; ++y) {
    put(tile.width, y, {kBand, kBand, kBand, 255});
    for (int x = 0; x < tile.width; ++x) {
      // One index serves both the picture and the tile, so the tile must be the one made from this
      // picture, with the same width and height.
      const size_t i = static_cast<size_t>(y) * tile.width + x;
      Rgba source;
      std::memcpy(source.data(), &picture.rgba[i * 4], 4);
      put(x, y, source);
      // The key colour is left out, so the viewer's cleared screen, colour 0, shows.
      Rgba drawn = vga[tile.pixels[i]];
      drawn[3] = 255;
      put(tile.width + 1 + x, y, drawn);
    }
  }
  return EncodeRgbaPng(width, height, rgba);
}

std::string TilePng(const Tile& tile, int scale, const std::string& name) {
  if (tile.width == 0 || tile.height == 0) {
    throw Error(name + ": the image is empty (" + std::to_string(tile.width) + " x " +
                std::to_string(tile.height) + "), so the viewer draws nothing for it");
  }
  const int width = tile.width * scale, height = tile.height * scale;
  std::vector<uint8_t> indices(static_cast<size_t>(width) * height);
  // Each output pixel takes the tile pixel its block covers: at scale 4, output columns 0-3 read
  // tile column 0.
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      indices[static_cast<size_t>(y) * width + x] =
          tile.pixels[static_cast<size_t>(y / scale) * tile.width + x / scale];
  }
  // A copy, since the shared palette must keep its entry 0 opaque.
  std::vector<Rgba> palette = VgaPalette();
  palette[0][3] = 0;  // the key colour
  return EncodeIndexedPng(width, height, indices, palette);
}

}  // namespace assets
