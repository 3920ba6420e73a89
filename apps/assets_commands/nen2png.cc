// nen2png: a tile file to a palette PNG.
#include <cstdio>

#include "apps/assets_commands/commands.h"
#include "assets/files.h"
#include "assets/png_io.h"
#include "assets/tile.h"

namespace assets_commands {

int Nen2Png(const Args& args, Options& options, const Numbers& numbers) {
  int scale = 1;
  // at() throws if the option has no parsed number, so both maps must hold it.
  if (options.count("--scale")) scale = static_cast<int>(numbers.at("--scale"));
  const assets::Tile tile = assets::TileFromImage(assets::LoadImageFile(args[0]));
  assets::WriteFile(args[1], assets::TilePng(tile, scale, args[0]));
  // Sizes are those of the PNG, not the tile: 16 x 16 at scale 4 reports 64 x 64.
  std::fprintf(Report(args[1]), "%s: %d x %d pixels\n", args[1].c_str(), tile.width * scale,
               tile.height * scale);
  return 0;
}

}  // namespace assets_commands
