// Tile pictures: the sprite image in a tile file, a PNG of it in the VGA default palette's
// colours, and a PNG (indexed, RGB or RGBA) made into a tile file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "assets/files.h"
#include "assets/png_io.h"
#include "viewer/file_reader.h"

namespace assets {

// A sprite image: palette indices row by row; index 0 is the key colour, never drawn.
struct Tile {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
};

// The most pixels a tile file's image may have: what an image array holds after its header.
inline constexpr int kMaxTilePixels = viewer::kImageBytes - 4;

// The sprite image in an image array as the viewer draws it: width word / 8 (the low three bits
// ignored), height word, then the pixels.
Tile TileFromImage(const viewer::ImageBytes& image);

// A tile file: the 7-byte header (FDh, segment 9000h, offset 0, length) and the sprite image.
std::string TileFile(const Tile& tile);

// The VGA default palette, loaded with mode 13h, in 8-bit components; entry 0 is opaque here.
const std::vector<Rgba>& VgaPalette();

// What became of a picture's pixels in its tile.
struct ColourReport {
  int transparent = 0;  // pixels that became the key colour
  int moved = 0;        // pixels that took a VGA colour other than their own
  // The largest distance between a pixel's colour and the one it took, in 8-bit RGB:
  // sqrt(dr^2 + dg^2 + db^2), at most 441.7.
  double largest_error = 0;
};

// Whether the picture is a palette image in the VGA default palette, as nen2png writes it: each
// of its palette's entries is the VGA colour of the same index (entry 0 black, as the key colour
// shows on screen).
bool InVgaPalette(const PngPicture& picture);

// The picture's pixels as VGA colours. A pixel with alpha 0 becomes the key colour 0; in a
// picture InVgaPalette, so does index 0, and every other index is kept. Any other pixel takes
// the first VGA entry (1-255) of exactly its colour, or else the nearest one, with a warning
// that counts them; a picture of 16-bit samples is matched from them in full. A tRNS chunk
// the decoding passed over as invalid is warned of too. `report`, when given, receives the
// counts.
Tile TileFromPicture(const PngPicture& picture, const std::string& name, Warnings& warnings,
                     ColourReport* report = nullptr);

// A colour error as shown to people: one decimal.
std::string ColourError(double error);

// A picture of the source beside its tile as the viewer draws it (the key colour as the black
// the viewer's cleared screen shows), each pixel `scale` x `scale`, with a grey band between
// them; the source's transparent parts over a grey chequer, so they show.
std::string PreviewPng(const PngPicture& picture, const Tile& tile, int scale);

// An 8-bit palette PNG of the tile, `scale` times as large, with the VGA default palette and
// the key colour 0 transparent. An empty image (width or height 0) is an Error.
std::string TilePng(const Tile& tile, int scale, const std::string& name);

}  // namespace assets
