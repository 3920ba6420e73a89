// map2csv: a map file to 50 rows of 50 codes, as on screen.
#include <cstdio>

#include "apps/assets_commands/commands.h"
#include "assets/counts.h"
#include "assets/files.h"
#include "assets/map_text.h"

namespace assets_commands {

int Map2Csv(const Args& args, Options&, const Numbers&) {
  const viewer::TileCodes codes = assets::LoadMapFile(args[0]);
  assets::WriteFile(args[1], assets::CsvText(codes));
  std::fprintf(Report(args[1]), "%s: %s\n", args[1].c_str(), assets::CellCounts(codes).c_str());
  return 0;
}

}  // namespace assets_commands
