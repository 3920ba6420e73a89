// PNGs as png2nen reads them. The decoder must refuse the input with an Error or give a picture
// of at most 256 pixels; the tile made of it must load through the program's LoadMemoryImage as
// exactly that tile, and come back unchanged through the PNG that nen2png writes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "assets/files.h"
#include "assets/png_io.h"
#include "assets/tile.h"
#include "fuzz/fuzz_support.h"
#include "pc/emulator/dos/memory_file_system.h"
#include "viewer/file_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  assets::PngPicture picture;
  try {
    picture =
        assets::DecodePng(bytes, "in.png", assets::kMaxTilePixels, assets::PngChecksums::kIgnored);
  } catch (const assets::Error&) {
    return 0;
  }
  const size_t pixels = static_cast<size_t>(picture.width) * picture.height;
  if (pixels == 0 || pixels > assets::kMaxTilePixels) fuzz::Fail("a picture of a wrong size");
  if (picture.rgba.size() != pixels * 4) fuzz::Fail("RGBA of a wrong size");
  assets::Warnings warnings;
  assets::Tile tile;
  try {
    tile = assets::TileFromPicture(picture, "in.png", warnings);
  } catch (const assets::Error&) {
    return 0;  // an index past the palette
  }
  if (tile.pixels.size() != pixels) fuzz::Fail("a tile of a wrong size");

  auto fs = std::make_shared<pc::MemoryFileSystem>();
  fs->Add("tile.nen", assets::TileFile(tile));
  pc::EmulatedPc machine(assets::LoaderConfig(fs));
  viewer::FileReader reader(machine);
  const assets::Tile loaded = assets::TileFromImage(reader.LoadMemoryImage("tile.nen"));
  if (loaded.width != tile.width || loaded.height != tile.height || loaded.pixels != tile.pixels)
    fuzz::Fail("the tile file loads as another tile");

  const assets::PngPicture again =
      assets::DecodePng(assets::TilePng(tile, 1, "tile.nen"), "out.png", assets::kMaxTilePixels);
  assets::Warnings more;
  if (assets::TileFromPicture(again, "out.png", more).pixels != tile.pixels)
    fuzz::Fail("the PNG of the tile reads back as another tile");
  return 0;
}
