// tmx2map: the first tile layer of a Tiled map to a map file.
#include <cstdint>
#include <string>
#include <string_view>

#include "apps/assets_commands/commands.h"
#include "assets/files.h"
#include "assets/map_text.h"
#include "assets/tiled.h"

namespace assets_commands {

int Tmx2Map(const Args& args, Options& options, const Numbers& numbers) {
  assets::TileIds ids;
  if (options.count("--grass")) ids.grass = static_cast<uint32_t>(numbers.at("--grass"));
  if (options.count("--water")) ids.water = static_cast<uint32_t>(numbers.at("--water"));
  assets::Warnings warnings;
  const std::string name = assets::InputName(args[0]);
  // The map's size is known from its header before any layer is read: a map of another size is
  // refused before the rest of the file is read.
  const std::string text =
      assets::ReadFile(args[0], assets::kMaxTiledBytes,
                       [&](std::string_view head) { assets::CheckTiledHead(head, name); });
  const viewer::TileCodes codes = assets::ReadTiledMap(text, name, ids, warnings);
  if (const std::string hidden = assets::HiddenTiles(codes); !hidden.empty())
    warnings.push_back(name + ": " + hidden);
  PrintWarnings(warnings);
  WriteMap(args[1], codes);
  return 0;
}

}  // namespace assets_commands
