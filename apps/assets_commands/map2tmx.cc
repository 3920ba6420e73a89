// map2tmx: a map file to a Tiled map and its tileset image.
#include <cstdio>
#include <filesystem>
#include <string>

#include "apps/assets_commands/commands.h"
#include "assets/counts.h"
#include "assets/files.h"
#include "assets/tile.h"
#include "assets/tiled.h"
#include "host/files/output_file.h"
#include "viewer/file_names.h"

namespace assets_commands {

namespace {

// map2tmx's folder of tiles.
std::string TilesFolder(const Args& args, Options& options) {
  if (options.count("--tiles")) return options["--tiles"];
  return std::filesystem::path(args[0]).parent_path().string();
}

// map2tmx's tileset: OUT-tiles.png beside OUT, or IN-tiles.png in the current folder when OUT
// is standard output, a device or a FIFO, which have no folder to put it in.
std::filesystem::path TilesetPath(const Args& args) {
  namespace fs = std::filesystem;
  if (host::IsStream(args[1])) return fs::path(args[0]).stem().string() + "-tiles.png";
  const fs::path out = args[1];
  return out.parent_path() / (out.stem().string() + "-tiles.png");
}

}  // namespace

int Map2Tmx(const Args& args, Options& options, const Numbers&) {
  const std::string tiles = TilesFolder(args, options);
  const viewer::TileCodes codes = assets::LoadMapFile(args[0]);
  const assets::Tile grass = assets::TileFromImage(
      assets::LoadImageFile(assets::FindInFolder(tiles, viewer::kGrassFileName)));
  const assets::Tile water = assets::TileFromImage(
      assets::LoadImageFile(assets::FindInFolder(tiles, viewer::kWaterFileName)));
  const std::filesystem::path image_path = TilesetPath(args);
  assets::Warnings warnings;
  const std::string png = assets::TilesetPng(grass, water, warnings);
  const std::string tmx =
      assets::TmxText(codes, image_path.filename().string(), assets::InputName(args[0]), warnings);
  PrintWarnings(warnings);
  // Both or neither: a map without its tileset, or a tileset left behind by a map that could
  // not be written, is of no use.
  assets::WriteFiles({{image_path.string(), png}, {args[1], tmx}});
  FILE* report = host::IsStandardOutput(image_path.string()) ? stderr : Report(args[1]);
  std::fprintf(report, "%s: %s; its tileset %s\n", args[1].c_str(),
               assets::CellCounts(codes).c_str(), image_path.string().c_str());
  return 0;
}

Files Map2TmxFiles(const Args& args, Options& options) {
  const std::string tiles = TilesFolder(args, options);
  return {{args[0], assets::FindInFolder(tiles, viewer::kGrassFileName),
           assets::FindInFolder(tiles, viewer::kWaterFileName)},
          {args[1], TilesetPath(args).string()}};
}

}  // namespace assets_commands
