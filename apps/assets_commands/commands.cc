// The table of tiledemo-assets' commands, and what the commands share.
#include "apps/assets_commands/commands.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "assets/counts.h"
#include "assets/files.h"
#include "assets/map_text.h"
#include "host/files/output_file.h"

namespace assets_commands {

namespace {

// A command that reads IN, its first operand, and writes OUT, its second.
Files InAndOut(const Args& args, Options&) { return {{args[0]}, {args[1]}}; }
// One that writes nothing.
Files NoFiles(const Args&, Options&) { return {}; }

}  // namespace

// Every line goes to standard error, so a command whose output file is standard output keeps its
// bytes free of messages. An empty list prints nothing. The commands that collect warnings call
// this before they write, so the user sees them even if the write then fails.
void PrintWarnings(const assets::Warnings& warnings) {
  for (const std::string& w : warnings)
    std::fprintf(stderr, "tiledemo-assets: warning: %s\n", w.c_str());
}

// Where a command's report of what it wrote goes: standard error when the file itself goes to
// standard output.
FILE* Report(const std::string& out) { return host::IsStandardOutput(out) ? stderr : stdout; }

// Reads the map file's text through the loader before it is written: what is written is what
// the viewer will show, wherever it goes (a pipe or a device cannot be read back).
void WriteMap(const std::string& path, const viewer::TileCodes& codes) {
  // This one string is both what the loader checks and what is written, so the two cannot differ.
  const std::string text = assets::MapFileText(codes);
  // The comparison comes before the write: when a cell reads back differently, the exception
  // leaves whatever was at the path untouched. The path is passed with the text although nothing
  // has been written there yet; the loader gets its bytes from the string.
  if (assets::LoadMapBytes(text, path) != codes)
    throw assets::Error(path + ": the loader reads the map differently");
  assets::WriteFile(path, text);
  // Printed after the write, so an exception from it leaves no line claiming a map was made. With
  // standard output as the path, the map goes there and this line to standard error, so a pipe
  // receives the map alone.
  std::fprintf(Report(path), "%s: %s\n", path.c_str(), assets::CellCounts(codes).c_str());
}

// The commands, in the order the usage lists them.
const std::vector<Command>& Commands() {
  // Built on the first call and kept until the program ends. Rows are filled by position, so their
  // order must follow the fields of Command: the two numbers are the fewest and the most operands
  // (check has 0 and 1), and the first braced list holds options with a value, the second flags.
  // Both lists have the same type, so swapping them would still compile. InAndOut indexes args[0]
  // and args[1] without a test, so a row that uses it needs a minimum of 2. map2tmx has a function
  // of its own because it also reads two tile files and writes a tileset image beside its map.
  static const std::vector<Command> commands = {
      {"png2nen",
       "IN.png OUT.nen [--preview OUT.png]",
       "a PNG of at most 256 pixels to a tile file",
       false,
       InAndOut,
       2,
       2,
       {"--preview"},
       {},
       R"(Makes a tile file of a PNG (palette, grey, RGB or RGBA) of at most 256 pixels, 16 x 16
for a full tile. A pixel of alpha 0 is the key colour 0, which the viewer leaves out.
A palette PNG in the VGA default palette (each entry the VGA colour of its index, as
nen2png writes it) keeps its indices, index 0 the key colour; in any other PNG each
pixel takes the VGA default palette's entry of its colour, or the nearest entry. It
says how many pixels became transparent and how many moved, and the largest colour
error (the RGB distance, 0 to 255 a component).

  --preview OUT.png   also writes the PNG beside the tile as the viewer draws it,
                      8 times as large
)",
       Png2Nen},
      {"nen2png",
       "IN.nen OUT.png [--scale N]",
       "a tile file to a PNG",
       true,
       InAndOut,
       2,
       2,
       {"--scale"},
       {},
       R"(Makes a palette PNG of a tile file's picture, in the VGA default palette with colour 0
transparent, as the viewer's loader reads it.

  --scale N   each pixel N x N (1 to 64; default 1)
)",
       Nen2Png},
      {"csv2map",
       "IN.csv OUT.map [--tiled|--codes]",
       "50 rows of 50 codes, as on screen, to a map file",
       false,
       InAndOut,
       2,
       2,
       {},
       {"--tiled", "--codes"},
       R"(Makes a map file of a CSV of 50 lines of 50 codes, line r holding screen row r from the
left (1 grass, 2 water, anything else empty). The map file holds the columns as its lines
with CR LF line ends, as the viewer's loader reads them; it is read back to make sure.
A CSV exported by the Tiled editor (File > Export As > CSV) numbers the tileset's
tiles from 0 and has -1 for an empty cell: a CSV that holds a -1 is read so, tile 0
grass and 1 water as in map2tmx's tileset, and csv2map says so. A CSV of nothing but 0
and 1 reads either way, and is refused until --tiled or --codes says which. Warns of
tiles in map rows 42-49, which the viewer never shows.

  --tiled   read the CSV as Tiled's export, -1 or not
  --codes   read its values as the viewer's codes, -1 among them
)",
       Csv2Map},
      {"map2csv",
       "IN.map OUT.csv",
       "and back",
       true,
       InAndOut,
       2,
       2,
       {},
       {},
       R"(Writes the map the viewer reads from IN.map as a CSV of 50 lines of 50 codes, line r
holding screen row r.
)",
       Map2Csv},
      {"tmx2map",
       "IN.tmx|IN.tmj OUT.map [--grass GID] [--water GID]",
       "a map of the Tiled editor to a map file",
       false,
       InAndOut,
       2,
       2,
       {"--grass", "--water"},
       {},
       R"(Makes a map file of the first tile layer of a Tiled map (.tmx or .tmj): orthogonal, 50 x
50, its layer data in any of Tiled's formats (XML, CSV, base64, base64 with zlib or
gzip). Flips and rotations are ignored, with a warning; any tile but these two is empty.
The reader is chosen by the content, XML or JSON, whatever the name. Warns of tiles in
map rows 42-49, which the viewer never shows.

  --grass GID   the tile id drawn as grass (default 1, as map2tmx writes it)
  --water GID   the tile id drawn as water (default 2)
)",
       Tmx2Map},
      {"map2tmx",
       "IN.map OUT.tmx [--tiles DIR]",
       "a map file to a Tiled map and its tileset image",
       true,
       Map2TmxFiles,
       2,
       2,
       {"--tiles"},
       {},
       R"(Writes the map the viewer reads from IN.map as a Tiled map, and beside it OUT-tiles.png,
its tileset of the two tiles as the viewer draws them: grass (tile id 1), water (2).
Open it in Tiled, edit it, and convert it back with tmx2map. An object layer, "never
shown", covers map rows 42-49, which the viewer never shows; tmx2map passes over it.

  --tiles DIR   where {grass} and {water} are (default: IN.map's folder)
)",
       Map2Tmx},
      {"check",
       "[DIR]",
       "what the viewer will do with the files in DIR",
       false,
       NoFiles,
       0,
       1,
       {},
       {},
       R"(Loads {files} from DIR (default: the current folder) with the
viewer's own loaders and says what the viewer will do: OK with the counts of grass,
water and empty cells, or the viewer's error message and where in the file it comes.
Warns of lines that end in LF alone (and the items they merge), items that are not
numbers, codes other than 1 and 2, items after the 2,500th, which are never read, and
tiles in map rows 42-49, which the viewer never shows (its view ends at row 41).

Exit code: 0 when the viewer loads all three, 1 when it stops at one, 66 when DIR cannot
be entered.
)",
       Check},
  };
  // A reference to the one table, not a copy, which is what lets FindCommand hand out pointers
  // into it.
  return commands;
}

// The match is exact and case-sensitive: "check" is found, "Check" is not.
const Command* FindCommand(const std::string& name) {
  for (const Command& command : Commands()) {
    // Compares characters, not addresses, since the left side is a std::string. The pointer stays
    // valid for the rest of the run, as the table is const and never grows; the caller must not
    // delete it.
    if (name == command.name) return &command;
  }
  // Reached for an unknown name and for an empty one, as no row's name is empty; callers must test
  // for it before using the result.
  return nullptr;
}

}  // namespace assets_commands
