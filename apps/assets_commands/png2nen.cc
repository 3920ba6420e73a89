// png2nen: a PNG to a tile file, each colour the VGA default palette's nearest.
#include <cstdio>
#include <string>

#include "apps/assets_commands/commands.h"
#include "assets/counts.h"
#include "assets/files.h"
#include "assets/png_io.h"
#include "assets/tile.h"

namespace assets_commands {

namespace {

constexpr int kPreviewScale = 8;  // a 16 x 16 tile shows 128 x 128
// A full tile: what a picture too large for one is to be scaled or cut to.
constexpr char kFullTile[] = "16 x 16";

}  // namespace

int Png2Nen(const Args& args, Options& options, const Numbers&) {
  const std::string& in = args[0];
  const assets::PngPicture picture =
      assets::DecodePng(assets::ReadFile(in, assets::kMaxPngBytes), assets::InputName(in),
                        assets::kMaxTilePixels, assets::PngChecksums::kChecked, kFullTile);
  assets::Warnings warnings;
  assets::ColourReport report;
  const assets::Tile tile =
      assets::TileFromPicture(picture, assets::InputName(in), warnings, &report);
  PrintWarnings(warnings);
  assets::WriteFile(args[1], assets::TileFile(tile));
  std::fprintf(
      Report(args[1]),
      "%s: a %d x %d tile; %s, %s moved to the nearest VGA colour "
      "(largest colour error %s)\n",
      args[1].c_str(), tile.width, tile.height,
      assets::Counted(report.transparent, "transparent pixel", "transparent pixels").c_str(),
      assets::Count(report.moved).c_str(), assets::ColourError(report.largest_error).c_str());
  if (options.count("--preview")) {
    const std::string& preview = options["--preview"];
    assets::WriteFile(preview, assets::PreviewPng(picture, tile, kPreviewScale));
    std::fprintf(Report(preview),
                 "%s: the source at the left, the tile as the viewer draws it at the right, "
                 "%d times as large\n",
                 preview.c_str(), kPreviewScale);
  }
  return 0;
}

}  // namespace assets_commands
