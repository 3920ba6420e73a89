// tiledemo-assets: the tools for making the viewer's files: tiles to and from PNG, maps to and
// from CSV and the Tiled editor's maps, and a check of what the viewer will do with a folder.
// Every read of a map or tile file goes through the program's own loaders.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "apps/command_line.h"
#include "apps/program_files.h"
#include "apps/stop_signals.h"
#include "assets/check.h"
#include "assets/counts.h"
#include "assets/files.h"
#include "assets/map_text.h"
#include "assets/png_io.h"
#include "assets/tile.h"
#include "assets/tiled.h"
#include "host/files/output_file.h"
#include "pc/emulator/dos/file_system.h"
#include "viewer/file_names.h"

namespace {

constexpr int kCheckFailed = 1;  // the viewer would stop with an error report
constexpr int kDataError = 65;   // as sysexits.h has it: an input file of the wrong content
constexpr int kMaxScale = 64;
constexpr int kPreviewScale = 8;  // a 16 x 16 tile shows 128 x 128

// What tiledemo-assets --help says after its list of commands.
constexpr const char* kAbout =
    R"(An input is a regular file (a device, a FIFO or a folder is refused before it is opened),
or - for standard input, which may be a pipe. PNG, CSV and Tiled files are read whole, and
so have a bound: a PNG 4 MiB (a tile's own PNG is under 2 KiB; the rest is room for an
editor's colour profile and notes), a CSV 1 MiB (50 rows of 50 codes take under 16 KiB),
a Tiled map 1 MiB (a layer takes about 10 KiB as CSV or JSON, 75 KiB in the XML form;
reading JSON takes some 25 times a file's size in memory), and a .tmx whose map element
says it is not 50 x 50 is refused before any layer is read. Map and tile files are read as
the viewer reads them, a piece at a time, at any size. An option's value may follow it
after =, as in --scale=4, and after -- every argument is a file, even one beginning with -.

OUT may be - for standard output. An output that is one of the command's inputs is
refused, as is one of the viewer's three files beside a map or tile that is read.

Exit code: 0; 1 when check finds a file the viewer stops at; 64 for a bad command line;
65 for an input file the command cannot convert; 66 for one that cannot be read; 74 for an
output file that cannot be written.
)";

// The numeric options' values, read once as the command line is: by option name.
using Numbers = std::map<std::string, long long>;

using Options = std::map<std::string, std::string>;
using Run = int (*)(const std::vector<std::string>&, Options&, const Numbers&);

// A command of tiledemo-assets: one row of the table that main dispatches on, from which the
// usage's list, each command's --help and the refusal of outputs come.
struct Command {
  const char* name;
  const char* synopsis;  // what follows the name on its usage line
  const char* summary;   // its line in tiledemo-assets --help
  // It reads the viewer's own files, so the folders it reads from hold files the viewer reads,
  // which it may not write over.
  bool reads_viewer_files;
  int min_operands, max_operands;
  std::vector<std::string> options;  // each takes a value
  std::vector<std::string> flags;    // options that take no value
  const char* help;                  // what COMMAND --help says after its usage line
  Run run;
};

void PrintWarnings(const assets::Warnings& warnings) {
  for (const std::string& w : warnings)
    std::fprintf(stderr, "tiledemo-assets: warning: %s\n", w.c_str());
}

// Where a command's report of what it wrote goes: standard error when the file itself goes to
// standard output.
FILE* Report(const std::string& out) { return host::IsStandardOutput(out) ? stderr : stdout; }

// Whether `out` is standard output, a device or a FIFO rather than a file in a folder.
bool IsStream(const std::string& out) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::file_status status = fs::status(out, error);
  return host::IsStandardOutput(out) || fs::is_character_file(status) || fs::is_fifo(status);
}

// A whole number within [low, high], or nothing.
std::optional<long long> Number(const std::string& text, long long low, long long high) {
  if (text.empty() || text.size() > 12 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  const long long v = std::stoll(text);
  if (v < low || v > high) return std::nullopt;
  return v;
}

int Png2Nen(const std::vector<std::string>& args, Options& options, const Numbers&) {
  const std::string& in = args[0];
  const assets::PngPicture picture = assets::DecodePng(
      assets::ReadFile(in, assets::kMaxPngBytes), assets::InputName(in), assets::kMaxTilePixels);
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

int Nen2Png(const std::vector<std::string>& args, Options& options, const Numbers& numbers) {
  int scale = 1;
  if (options.count("--scale")) scale = static_cast<int>(numbers.at("--scale"));
  const assets::Tile tile = assets::TileFromImage(assets::LoadImageFile(args[0]));
  assets::WriteFile(args[1], assets::TilePng(tile, scale, args[0]));
  std::fprintf(Report(args[1]), "%s: %d x %d pixels\n", args[1].c_str(), tile.width * scale,
               tile.height * scale);
  return 0;
}

// Reads the map file's text through the loader before it is written: what is written is what
// the viewer will show, wherever it goes (a pipe or a device cannot be read back).
void WriteMap(const std::string& path, const viewer::TileCodes& codes) {
  const std::string text = assets::MapFileText(codes);
  if (assets::LoadMapBytes(text, path) != codes)
    throw assets::Error(path + ": the loader reads the map differently");
  assets::WriteFile(path, text);
  std::fprintf(Report(path), "%s: %s\n", path.c_str(), assets::CellCounts(codes).c_str());
}

// Both 0 and 1 and no other code: what Tiled's CSV export of a map without empty cells holds.
bool OnlyZerosAndOnes(const viewer::TileCodes& codes) {
  bool zero = false, one = false;
  for (int16_t code : codes) {
    if (code != 0 && code != 1) return false;
    (code == 0 ? zero : one) = true;
  }
  return zero && one;
}

int Csv2Map(const std::vector<std::string>& args, Options& options, const Numbers&) {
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
    if (!options.count("--codes") && OnlyZerosAndOnes(codes)) {
      warnings.push_back(in +
                         ": it holds only 0 (empty) and 1 (grass); if it is the Tiled editor's "
                         "CSV export, where tile 0 is grass and 1 water, --tiled reads it so");
    }
  }
  if (const std::string hidden = assets::HiddenTiles(codes, true); !hidden.empty())
    warnings.push_back(in + ": " + hidden);
  PrintWarnings(warnings);
  WriteMap(args[1], codes);
  return 0;
}

int Map2Csv(const std::vector<std::string>& args, Options&, const Numbers&) {
  const viewer::TileCodes codes = assets::LoadMapFile(args[0]);
  assets::WriteFile(args[1], assets::CsvText(codes));
  std::fprintf(Report(args[1]), "%s: %s\n", args[1].c_str(), assets::CellCounts(codes).c_str());
  return 0;
}

int Tmx2Map(const std::vector<std::string>& args, Options& options, const Numbers& numbers) {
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

// map2tmx's folder of tiles.
std::string TilesFolder(const std::vector<std::string>& args, Options& options) {
  if (options.count("--tiles")) return options["--tiles"];
  return std::filesystem::path(args[0]).parent_path().string();
}

// map2tmx's tileset: OUT-tiles.png beside OUT, or IN-tiles.png in the current folder when OUT
// is standard output, a device or a FIFO, which have no folder to put it in.
std::filesystem::path TilesetPath(const std::vector<std::string>& args) {
  namespace fs = std::filesystem;
  if (IsStream(args[1])) return fs::path(args[0]).stem().string() + "-tiles.png";
  const fs::path out = args[1];
  return out.parent_path() / (out.stem().string() + "-tiles.png");
}

int Map2Tmx(const std::vector<std::string>& args, Options& options, const Numbers&) {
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
  assets::WriteFile(image_path.string(), png);
  assets::WriteFile(args[1], tmx);
  FILE* report = host::IsStandardOutput(image_path.string()) ? stderr : Report(args[1]);
  std::fprintf(report, "%s: %s; its tileset %s\n", args[1].c_str(),
               assets::CellCounts(codes).c_str(), image_path.string().c_str());
  return 0;
}

int Check(const std::vector<std::string>& args, Options&, const Numbers&) {
  const std::string folder = args.empty() ? std::string() : args[0];
  if (!folder.empty()) {
    const std::error_code error = pc::CheckHostFolder(folder);
    if (error) {
      std::fprintf(stderr, "tiledemo-assets: cannot enter %s: %s\n", args[0].c_str(),
                   error.message().c_str());
      return apps::kNoInput;
    }
  }
  const assets::CheckResult result = assets::CheckFiles(pc::MakeHostFileSystem(folder));
  for (const std::string& line : result.lines) std::printf("%s\n", line.c_str());
  return result.ok ? 0 : kCheckFailed;
}

// The commands, in the order the usage lists them.
const std::vector<Command>& Commands() {
  static const std::vector<Command> commands = {
      {"png2nen",
       "IN.png OUT.nen [--preview OUT.png]",
       "a PNG of at most 256 pixels to a tile file",
       false,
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
       2,
       2,
       {},
       {"--tiled", "--codes"},
       R"(Makes a map file of a CSV of 50 lines of 50 codes, line r holding screen row r from the
left (1 grass, 2 water, anything else empty). The map file holds the columns as its lines
with CR LF line ends, as the viewer's loader reads them; it is read back to make sure.
A CSV exported by the Tiled editor (File > Export As > CSV) numbers the tileset's
tiles from 0 and has -1 for an empty cell: a CSV that holds a -1 is read so, tile 0
grass and 1 water as in map2tmx's tileset, and csv2map says so. Warns of tiles in map
rows 42-49, which the viewer never shows.

  --tiled   read the CSV as Tiled's export, -1 or not
  --codes   read its values as the viewer's codes, -1 among them
)",
       Csv2Map},
      {"map2csv",
       "IN.map OUT.csv",
       "and back",
       true,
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
  return commands;
}

const Command* FindCommand(const std::string& name) {
  for (const Command& command : Commands()) {
    if (name == command.name) return &command;
  }
  return nullptr;
}

// The list of commands as the usage shows it: each command's usage line, its summary in a
// column of its own, after the usage line where that is longer than the column and the two
// still fit in 80 columns, else on the next line.
std::string CommandList() {
  constexpr size_t kSummaryColumn = 36, kWidth = 80;
  std::string list;
  for (const Command& command : Commands()) {
    std::string line = std::string("  ") + command.name + " " + command.synopsis;
    const size_t column = std::max(kSummaryColumn, line.size() + 2);
    if (column == kSummaryColumn || column + std::strlen(command.summary) <= kWidth) {
      line.resize(column, ' ');
    } else {
      line += "\n" + std::string(kSummaryColumn, ' ');
    }
    list += line + command.summary + "\n";
  }
  return list;
}

// tiledemo-assets itself, and each command as a program of its own for --help and usage errors.
const apps::ProgramInfo& Program() {
  static const std::string help = "Makes and checks the viewer's files: {files}.\n\n" +
                                  CommandList() + "  -h, --help, -V, --version\n\n" + kAbout;
  static const apps::ProgramInfo program{
      "tiledemo-assets", "tiledemo-assets COMMAND [ARGS] (tiledemo-assets COMMAND --help)",
      help.c_str()};
  return program;
}

const apps::ProgramInfo& ProgramOf(const Command& command) {
  // Made once a command; the map's entries stay where they are, so the texts' pointers hold.
  struct CommandProgram {
    std::string name, usage;
    apps::ProgramInfo info;
  };
  static std::map<std::string, CommandProgram> programs;
  auto [it, added] = programs.try_emplace(command.name);
  CommandProgram& p = it->second;
  if (added) {
    p.name = std::string("tiledemo-assets ") + command.name;
    p.usage = p.name + " " + command.synopsis;
    p.info = {p.name.c_str(), p.usage.c_str(), command.help};
  }
  return p.info;
}

// Why the command may not write where it was told to, or "": an output that is one of its
// inputs, or one of the viewer's files in the folder of a viewer's file it reads.
std::string RefusedOutput(const Command& command, const std::vector<std::string>& args,
                          Options& options) {
  const std::string name = command.name;
  if (name == "check") return "";
  std::vector<std::string> inputs = {args[0]};
  std::vector<std::string> outputs = {args[1]};
  if (name == "map2tmx") {
    const std::string tiles = TilesFolder(args, options);
    inputs.push_back(assets::FindInFolder(tiles, viewer::kGrassFileName));
    inputs.push_back(assets::FindInFolder(tiles, viewer::kWaterFileName));
    outputs.push_back(TilesetPath(args).string());
  }
  const bool reads_viewer_files = command.reads_viewer_files;
  for (const std::string& out : outputs) {
    if (out == "-") continue;
    for (const std::string& in : inputs) {
      if (host::IsSameFile(out, in)) return out + " would write over " + in + ", which it reads";
      const std::string folder = std::filesystem::path(in).parent_path().string();
      if (reads_viewer_files && host::IsProgramInput(out, apps::kProgramFiles, folder))
        return out + " would write over a file the viewer reads";
    }
  }
  return "";
}

// The options that take a number, the numbers they take, and what a usage error says of another.
struct NumericOption {
  const char* name;
  long long low, high;
  const char* takes;
};
constexpr NumericOption kNumericOptions[] = {
    {"--scale", 1, kMaxScale, "--scale takes 1 to 64"},
    {"--grass", 1, 0x0FFFFFFF, "--grass takes a tile id from 1 to 268435455"},
    {"--water", 1, 0x0FFFFFFF, "--water takes a tile id from 1 to 268435455"},
};

// Reads an option's value before the command runs, so a bad one is a usage error: the number
// into `numbers` for a numeric option; "" when the value will do, else what is wrong with it.
std::string ReadOption(const std::string& option, const std::string& value, Numbers& numbers) {
  for (const NumericOption& numeric : kNumericOptions) {
    if (option != numeric.name) continue;
    const std::optional<long long> number = Number(value, numeric.low, numeric.high);
    if (!number) return numeric.takes;
    numbers[option] = *number;
  }
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  apps::IgnoreBrokenPipe();
  if (argc < 2) return apps::UsageError(Program(), "a command is needed");
  const std::string name = argv[1];
  if (std::optional<int> done = apps::StandardOption(Program(), name)) return *done;
  const Command* found = FindCommand(name);
  if (!found) {
    if (apps::IsOption(name)) return apps::UsageError(Program(), "unknown option " + name);
    return apps::UsageError(Program(), "unknown command " + name);
  }
  const Command& command = *found;
  const apps::ProgramInfo& info = ProgramOf(command);
  std::vector<std::string> operands;
  Options options;
  Numbers numbers;
  apps::Arguments args(argc, argv, 2);
  while (args.Next()) {
    const std::string& arg = args.text();
    if (!args.is_option()) {
      operands.push_back(arg);
      continue;
    }
    if (std::optional<int> done = apps::StandardOption(info, arg)) return *done;
    if (std::find(command.flags.begin(), command.flags.end(), arg) != command.flags.end()) {
      if (args.has_attached_value()) return apps::UsageError(info, arg + " takes no value");
      options[arg] = "";
      continue;
    }
    if (std::find(command.options.begin(), command.options.end(), arg) == command.options.end())
      return apps::UsageError(info, "unknown option " + arg);
    std::string value;
    if (!args.Value(value)) return apps::UsageError(info, arg + " needs a value");
    if (const std::string why = ReadOption(arg, value, numbers); !why.empty())
      return apps::UsageError(info, why);
    options[arg] = value;
  }
  if (options.count("--tiled") && options.count("--codes"))
    return apps::UsageError(info, "--tiled and --codes exclude each other");
  if (static_cast<int>(operands.size()) < command.min_operands)
    return apps::UsageError(info, "too few arguments");
  if (static_cast<int>(operands.size()) > command.max_operands)
    return apps::UsageError(info, "too many arguments");
  if (const std::string why = RefusedOutput(command, operands, options); !why.empty())
    return apps::UsageError(info, why);
  try {
    const int code = command.run(operands, options, numbers);
    return apps::StandardOutputWritten("tiledemo-assets") ? code : apps::kOutputError;
  } catch (const assets::OutputError& e) {
    std::fprintf(stderr, "tiledemo-assets: %s\n", e.what());
    return apps::kOutputError;
  } catch (const assets::InputError& e) {
    std::fprintf(stderr, "tiledemo-assets: %s\n", e.what());
    return apps::kNoInput;
  } catch (const assets::Error& e) {
    std::fprintf(stderr, "tiledemo-assets: %s\n", e.what());
    return kDataError;
  }
}
