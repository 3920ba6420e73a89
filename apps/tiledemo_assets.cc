// tiledemo-assets: the tools for making the viewer's files: tiles to and from PNG, maps to and
// from CSV and the Tiled editor's maps, and a check of what the viewer will do with a folder.
// Every read of a map or tile file goes through the program's own loaders.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "apps/command_line.h"
#include "apps/stop_signals.h"
#include "assets/check.h"
#include "assets/files.h"
#include "assets/map_text.h"
#include "assets/png_io.h"
#include "assets/tile.h"
#include "assets/tiled.h"
#include "host/headless/output_file.h"
#include "pc/emulator/file_system.h"

namespace {

constexpr int kCheckFailed = 1;  // the viewer would stop with an error report
constexpr int kDataError = 65;   // as sysexits.h has it: an input file of the wrong content
constexpr int kMaxScale = 64;

constexpr apps::ProgramInfo kProgram{
    "tiledemo-assets", "tiledemo-assets COMMAND [ARGS] (tiledemo-assets COMMAND --help)",
    "Makes and checks the viewer's files: map1.map, grass.nen and water.nen.\n"
    "\n"
    "  png2nen IN.png OUT.nen            a PNG of at most 256 pixels to a tile file\n"
    "  nen2png IN.nen OUT.png [--scale N]  a tile file to a PNG\n"
    "  csv2map IN.csv OUT.map            50 rows of 50 codes, as on screen, to a map file\n"
    "  map2csv IN.map OUT.csv            and back\n"
    "  tmx2map IN.tmx|IN.tmj OUT.map [--grass GID] [--water GID]\n"
    "                                    a map of the Tiled editor to a map file\n"
    "  map2tmx IN.map OUT.tmx [--tiles DIR]\n"
    "                                    a map file to a Tiled map and its tileset image\n"
    "  check [DIR]                       what the viewer will do with the files in DIR\n"
    "  --help, --version\n"
    "\n"
    "OUT may be - for standard output. An output that is one of the command's inputs is\n"
    "refused, as is one of the viewer's three files beside a map or tile that is read.\n"
    "\n"
    "Exit code: 0; 1 when check finds a file the viewer stops at; 64 for a bad command line;\n"
    "65 for an input file the command cannot convert; 66 for one that cannot be read; 74 for an\n"
    "output file that cannot be written.\n"};

struct Command {
  apps::ProgramInfo info;
  int min_operands;
  int max_operands;
  std::vector<std::string> options;  // each takes a value
  std::function<int(const std::vector<std::string>&, std::map<std::string, std::string>&)> run;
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

int Png2Nen(const std::vector<std::string>& args, std::map<std::string, std::string>&) {
  const std::string& in = args[0];
  const assets::PngPicture picture =
      assets::DecodePng(assets::ReadFile(in), in, assets::kMaxTilePixels);
  assets::Warnings warnings;
  const assets::Tile tile = assets::TileFromPicture(picture, in, warnings);
  PrintWarnings(warnings);
  assets::WriteFile(args[1], assets::TileFile(tile));
  std::fprintf(Report(args[1]), "%s: a %d x %d tile\n", args[1].c_str(), tile.width, tile.height);
  return 0;
}

int Nen2Png(const std::vector<std::string>& args, std::map<std::string, std::string>& options) {
  int scale = 1;
  if (options.count("--scale")) scale = static_cast<int>(*Number(options["--scale"], 1, kMaxScale));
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

int Csv2Map(const std::vector<std::string>& args, std::map<std::string, std::string>&) {
  WriteMap(args[1], assets::ParseCsv(assets::ReadFile(args[0]), args[0]));
  return 0;
}

int Map2Csv(const std::vector<std::string>& args, std::map<std::string, std::string>&) {
  const viewer::TileCodes codes = assets::LoadMapFile(args[0]);
  assets::WriteFile(args[1], assets::CsvText(codes));
  std::fprintf(Report(args[1]), "%s: %s\n", args[1].c_str(), assets::CellCounts(codes).c_str());
  return 0;
}

int Tmx2Map(const std::vector<std::string>& args, std::map<std::string, std::string>& options) {
  assets::TileIds ids;
  if (options.count("--grass"))
    ids.grass = static_cast<uint32_t>(*Number(options["--grass"], 1, 0x0FFFFFFF));
  if (options.count("--water"))
    ids.water = static_cast<uint32_t>(*Number(options["--water"], 1, 0x0FFFFFFF));
  assets::Warnings warnings;
  const viewer::TileCodes codes =
      assets::ReadTiledMap(assets::ReadFile(args[0]), args[0], ids, warnings);
  PrintWarnings(warnings);
  WriteMap(args[1], codes);
  return 0;
}

// map2tmx's folder of tiles.
std::string TilesFolder(const std::vector<std::string>& args,
                        std::map<std::string, std::string>& options) {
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

int Map2Tmx(const std::vector<std::string>& args, std::map<std::string, std::string>& options) {
  const std::string tiles = TilesFolder(args, options);
  const viewer::TileCodes codes = assets::LoadMapFile(args[0]);
  const assets::Tile grass =
      assets::TileFromImage(assets::LoadImageFile(assets::FindInFolder(tiles, "grass.nen")));
  const assets::Tile water =
      assets::TileFromImage(assets::LoadImageFile(assets::FindInFolder(tiles, "water.nen")));
  const std::filesystem::path image_path = TilesetPath(args);
  assets::Warnings warnings;
  const std::string png = assets::TilesetPng(grass, water, warnings);
  const std::string tmx = assets::TmxText(codes, image_path.filename().string(), args[0], warnings);
  PrintWarnings(warnings);
  assets::WriteFile(image_path.string(), png);
  assets::WriteFile(args[1], tmx);
  FILE* report = host::IsStandardOutput(image_path.string()) ? stderr : Report(args[1]);
  std::fprintf(report, "%s: %s; its tileset %s\n", args[1].c_str(),
               assets::CellCounts(codes).c_str(), image_path.string().c_str());
  return 0;
}

int Check(const std::vector<std::string>& args, std::map<std::string, std::string>&) {
  if (!args.empty()) {
    std::error_code error;
    std::filesystem::current_path(args[0], error);
    if (error) {
      std::fprintf(stderr, "tiledemo-assets: cannot enter %s: %s\n", args[0].c_str(),
                   error.message().c_str());
      return apps::kNoInput;
    }
  }
  const assets::CheckResult result = assets::CheckFiles(pc::MakeHostFileSystem());
  for (const std::string& line : result.lines) std::printf("%s\n", line.c_str());
  return result.ok ? 0 : kCheckFailed;
}

const std::map<std::string, Command>& Commands() {
  static const std::map<std::string, Command> commands = {
      {"png2nen",
       {{"tiledemo-assets png2nen", "tiledemo-assets png2nen IN.png OUT.nen",
         "Makes a tile file of a PNG (palette, grey, RGB or RGBA) of at most 256 pixels, 16 x 16\n"
         "for a full tile. A pixel of alpha 0, or of index 0 in a palette PNG, is the key colour "
         "0,\n"
         "which the viewer leaves out; a palette PNG whose colours are those of the VGA default\n"
         "palette keeps its indices; any other pixel takes the VGA default palette's entry of its\n"
         "colour, or the nearest entry, with a warning that counts those pixels.\n"},
        2,
        2,
        {},
        Png2Nen}},
      {"nen2png",
       {{"tiledemo-assets nen2png", "tiledemo-assets nen2png IN.nen OUT.png [--scale N]",
         "Makes a palette PNG of a tile file's picture, in the VGA default palette with colour 0\n"
         "transparent, as the viewer's loader reads it.\n"
         "\n"
         "  --scale N   each pixel N x N (1 to 64; default 1)\n"},
        2,
        2,
        {"--scale"},
        Nen2Png}},
      {"csv2map",
       {{"tiledemo-assets csv2map", "tiledemo-assets csv2map IN.csv OUT.map",
         "Makes a map file of a CSV of 50 lines of 50 codes, line r holding screen row r from the\n"
         "left (1 grass, 2 water, anything else empty). The map file holds the columns as its "
         "lines\n"
         "with CR LF line ends, as the viewer's loader reads them; it is read back to make "
         "sure.\n"},
        2,
        2,
        {},
        Csv2Map}},
      {"map2csv",
       {{"tiledemo-assets map2csv", "tiledemo-assets map2csv IN.map OUT.csv",
         "Writes the map the viewer reads from IN.map as a CSV of 50 lines of 50 codes, line r\n"
         "holding screen row r.\n"},
        2,
        2,
        {},
        Map2Csv}},
      {"tmx2map",
       {{"tiledemo-assets tmx2map",
         "tiledemo-assets tmx2map IN.tmx|IN.tmj OUT.map [--grass GID] [--water GID]",
         "Makes a map file of the first tile layer of a Tiled map (.tmx or .tmj): orthogonal, 50 "
         "x\n"
         "50, its layer data in any of Tiled's formats (XML, CSV, base64, base64 with zlib or\n"
         "gzip). Flips and rotations are ignored, with a warning; any tile but these two is "
         "empty.\n"
         "\n"
         "  --grass GID   the tile id drawn as grass (default 1, as map2tmx writes it)\n"
         "  --water GID   the tile id drawn as water (default 2)\n"},
        2,
        2,
        {"--grass", "--water"},
        Tmx2Map}},
      {"map2tmx",
       {{"tiledemo-assets map2tmx", "tiledemo-assets map2tmx IN.map OUT.tmx [--tiles DIR]",
         "Writes the map the viewer reads from IN.map as a Tiled map, and beside it "
         "OUT-tiles.png,\n"
         "its tileset of the two tiles as the viewer draws them: grass (tile id 1), water (2).\n"
         "Open it in Tiled, edit it, and convert it back with tmx2map.\n"
         "\n"
         "  --tiles DIR   where grass.nen and water.nen are (default: IN.map's folder)\n"},
        2,
        2,
        {"--tiles"},
        Map2Tmx}},
      {"check",
       {{"tiledemo-assets check", "tiledemo-assets check [DIR]",
         "Loads map1.map, grass.nen and water.nen from DIR (default: the current folder) with the\n"
         "viewer's own loaders and says what the viewer will do: OK with the counts of grass,\n"
         "water and empty cells, or the viewer's error message and where in the file it comes.\n"
         "Warns of lines that end in LF alone (and the items they merge), items that are not\n"
         "numbers, codes other than 1 and 2, and items after the 2,500th, which are never read.\n"
         "\n"
         "Exit code: 0 when the viewer loads all three, 1 when it stops at one, 66 when DIR "
         "cannot\n"
         "be entered.\n"},
        0,
        1,
        {},
        Check}},
  };
  return commands;
}

// Why the command may not write where it was told to, or "": an output that is one of its
// inputs, or one of the viewer's files in the folder of a viewer's file it reads.
std::string RefusedOutput(const std::string& name, const std::vector<std::string>& args,
                          std::map<std::string, std::string>& options) {
  if (name == "check") return "";
  std::vector<std::string> inputs = {args[0]};
  std::vector<std::string> outputs = {args[1]};
  if (name == "map2tmx") {
    const std::string tiles = TilesFolder(args, options);
    inputs.push_back(assets::FindInFolder(tiles, "grass.nen"));
    inputs.push_back(assets::FindInFolder(tiles, "water.nen"));
    outputs.push_back(TilesetPath(args).string());
  }
  // These read the viewer's own files, so their folders hold the files the viewer reads.
  const bool reads_viewer_files = name == "nen2png" || name == "map2csv" || name == "map2tmx";
  for (const std::string& out : outputs) {
    if (out == "-") continue;
    for (const std::string& in : inputs) {
      if (host::IsSameFile(out, in)) return out + " would write over " + in + ", which it reads";
      const std::string folder = std::filesystem::path(in).parent_path().string();
      if (reads_viewer_files && host::IsProgramInput(out, folder))
        return out + " would write over a file the viewer reads";
    }
  }
  return "";
}

// Checks an option's value before the command runs, so a bad one is a usage error.
std::string BadOption(const std::string& option, const std::string& value) {
  if (option == "--scale" && !Number(value, 1, kMaxScale)) return "--scale takes 1 to 64";
  if ((option == "--grass" || option == "--water") && !Number(value, 1, 0x0FFFFFFF))
    return option + " takes a tile id from 1 to 268435455";
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  apps::IgnoreBrokenPipe();
  if (argc < 2) return apps::UsageError(kProgram, "a command is needed");
  const std::string name = argv[1];
  if (std::optional<int> done = apps::StandardOption(kProgram, name)) return *done;
  const auto found = Commands().find(name);
  if (found == Commands().end()) {
    if (apps::IsOption(name)) return apps::UsageError(kProgram, "unknown option " + name);
    return apps::UsageError(kProgram, "unknown command " + name);
  }
  const Command& command = found->second;
  std::vector<std::string> operands;
  std::map<std::string, std::string> options;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (std::optional<int> done = apps::StandardOption(command.info, arg)) return *done;
    if (apps::IsOption(arg)) {
      if (std::find(command.options.begin(), command.options.end(), arg) == command.options.end())
        return apps::UsageError(command.info, "unknown option " + arg);
      if (i + 1 >= argc) return apps::UsageError(command.info, arg + " needs a value");
      const std::string value = argv[++i];
      if (const std::string why = BadOption(arg, value); !why.empty())
        return apps::UsageError(command.info, why);
      options[arg] = value;
    } else {
      operands.push_back(arg);
    }
  }
  if (static_cast<int>(operands.size()) < command.min_operands)
    return apps::UsageError(command.info, "too few arguments");
  if (static_cast<int>(operands.size()) > command.max_operands)
    return apps::UsageError(command.info, "too many arguments");
  if (const std::string why = RefusedOutput(name, operands, options); !why.empty())
    return apps::UsageError(command.info, why);
  try {
    const int code = command.run(operands, options);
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
