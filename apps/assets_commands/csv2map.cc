// csv2map: 50 rows of 50 codes, as on screen, to a map file.
#include <cstdint>
#include <cstdio>
#include <string>

#include "apps/assets_commands/commands.h"
#include "assets/files.h"
#include "assets/map_text.h"
#include "assets/tiled.h"

namespace assets_commands {

namespace {

// Both 0 and 1 and no other code: what Tiled's CSV export of a map without empty cells holds.
bool OnlyZerosAndOnes(const viewer::TileCodes& codes) {
  bool zero = false, one = false;
  for (int16_t code : codes) {
    if (code != 0 && code != 1) return false;
    (code == 0 ? zero : one) = true;
  }
  return zero && one;
}

}  // namespace

int Csv2Map(const Args& args, Options& options, const Numbers&) {
  const std::string in = assets::InputName(args[0]);
  const std::string text = assets::ReadFile(args[0], assets::kMaxCsvBytes);
  // Tiled's CSV export numbers a tileset's tiles from 0 and writes -1 for an empty cell, which no
  // map of the viewer needs: a -1 tells the two apart unless the command line says which it is.
  const bool tiled =
      options.count("--tiled") || (!options.count("--codes") && assets::HoldsMinusOne(text));
  assets::Warnings warnings;
  viewer::TileCodes codes;
  if (tiled) {
    codes = assets::ReadTiledCsv(text, in, warnings);
    std::fprintf(stderr,
                 "tiledemo-assets: %s: read as the Tiled editor's CSV export%s: its tile 0 is "
                 "grass, 1 water and -1 empty (--codes reads the values as the viewer's codes)\n",
                 in.c_str(), options.count("--tiled") ? "" : ", as it holds -1");
  } else {
    codes = assets::ParseCsv(text, in);
    // Tiled's export of a map without an empty cell, or the viewer's codes of a map without
    // water: nothing in the file tells which, and either guess turns the map into another.
    if (!options.count("--codes") && OnlyZerosAndOnes(codes)) {
      throw assets::Error(in +
                          ": it holds only 0 and 1, which reads two ways: as the Tiled editor's "
                          "CSV export (tile 0 grass, 1 water), with --tiled, or as the viewer's "
                          "codes (0 empty, 1 grass), with --codes; say which");
    }
  }
  if (const std::string hidden = assets::HiddenTiles(codes, true); !hidden.empty())
    warnings.push_back(in + ": " + hidden);
  PrintWarnings(warnings);
  WriteMap(args[1], codes);
  return 0;
}

}  // namespace assets_commands
