// Maps of the Tiled editor, both ways: its .tmx (XML) and .tmj (JSON) maps read into the
// viewer's codes, and the viewer's map written as a .tmx with a tileset made of its two tiles.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "assets/files.h"
#include "assets/tile.h"
#include "viewer/program.h"

namespace assets {

// Tile ids as Tiled writes them: the tile's global id in the low bits, flips and rotation in
// the high four.
inline constexpr uint32_t kGidFlags = 0xF0000000;

struct TileIds {
  uint32_t grass = 1;  // what map2tmx writes: its tileset's first tile is grass,
  uint32_t water = 2;  // the second water
};

// The first tile layer of an orthogonal 50 x 50 map, in XML (a .tmx, `text` beginning with '<')
// or JSON (a .tmj), with its data in any encoding Tiled writes: XML tile elements, CSV, base64,
// base64 of zlib or gzip data, or a JSON array. Flip and rotation bits are ignored (with a
// warning); a cell whose tile is neither `ids.grass` nor `ids.water` becomes empty (0).
// Throws Error naming `name`.
viewer::TileCodes ReadTiledMap(std::string_view text, const std::string& name, TileIds ids,
                               Warnings& warnings);

// The Tiled editor's own CSV export of a 50 x 50 map (File > Export As > CSV): a line a row, each
// cell the tile's number in its tileset with the flip bits above, or -1 for an empty cell. The
// tileset is map2tmx's, tile 0 grass and tile 1 water; other tiles become empty, and flips are
// ignored, with warnings. Throws Error naming `name`, the line and the column.
viewer::TileCodes ReadTiledCsv(std::string_view text, const std::string& name, Warnings& warnings);

// The map's shape from the start of its file, before any layer is read: where `head` begins
// with the start tag of a .tmx's map element (after the XML declaration and comments), a map
// that is not an orthogonal, finite 50 x 50 map is refused with ReadTiledMap's Error. Any other
// start is left for ReadTiledMap to judge.
void CheckTiledHead(std::string_view head, const std::string& name);

// A .tmx of the codes with one CSV tile layer and a tileset of two 16 x 16 tiles, grass then
// water, in the image `tileset_image` (a path relative to the .tmx). Cells of any other code are
// empty, with a warning when a code is neither 0, 1 nor 2.
std::string TmxText(const viewer::TileCodes& codes, const std::string& tileset_image,
                    const std::string& name, Warnings& warnings);

// The 32 x 16 tileset image, grass at the left and water at the right, each drawn as the viewer
// draws it into its cell: from the cell's top-left corner, clipped to the cell, the key colour
// transparent. A tile that does not fill its cell exactly gets a warning.
std::string TilesetPng(const Tile& grass, const Tile& water, Warnings& warnings);

// The two tiles of a tileset image as TilesetPng writes it: 32 x 16, grass in the left 16 x 16
// cell and water in the right, each made a tile as png2nen makes one from its own picture
// (TileFromPicture). Another size is an Error naming `name`.
struct TilePair {
  Tile grass;
  Tile water;
};
TilePair TilesFromTileset(const std::string& png, const std::string& name, Warnings& warnings);

}  // namespace assets
