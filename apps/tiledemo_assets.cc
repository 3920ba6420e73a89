// tiledemo-assets: the tools for making the viewer's files: tiles to and from PNG, maps to and
// from CSV and the Tiled editor's maps, and a check of what the viewer will do with a folder.
// Every read of a map or tile file goes through the program's own loaders. The commands are
// in apps/assets_commands; this reads the command line and runs the one it names.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "apps/assets_commands/commands.h"
#include "apps/command_line.h"
#include "apps/program_files.h"
#include "apps/stop_signals.h"
#include "assets/files.h"
#include "host/files/output_file.h"

namespace {

using assets_commands::Command;
using assets_commands::Numbers;
using assets_commands::Options;

constexpr int kDataError = 65;  // as sysexits.h has it: an input file of the wrong content
constexpr int kMaxScale = 64;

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

// A whole number within [low, high], or nothing.
std::optional<long long> Number(const std::string& text, long long low, long long high) {
  // Only plain digits pass, so a sign, a space or a unit is refused. Twelve digits are at most
  // 999,999,999,999, which fits a long long, so stoll below can neither overflow nor meet text it
  // cannot read. Leading zeros are accepted: 007 gives 7.
  if (text.empty() || text.size() > 12 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  const long long v = std::stoll(text);
  // Both limits belong to the range: with 1 and 64, the text 64 gives 64, while 0 and 65 give
  // nothing.
  if (v < low || v > high) return std::nullopt;
  return v;
}

// The list of commands as the usage shows it: each command's usage line, its summary in a
// column of its own, after the usage line where that is longer than the column and the two
// still fit in 80 columns, else on the next line.
std::string CommandList() {
  constexpr size_t kSummaryColumn = 36, kWidth = 80;
  std::string list;
  for (const Command& command : assets_commands::Commands()) {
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
  const assets_commands::Files files = command.files(args, options);
  for (const std::string& out : files.outputs) {
    if (out == "-") continue;
    for (const std::string& in : files.inputs) {
      if (host::IsSameFile(out, in)) return out + " would write over " + in + ", which it reads";
      const std::string folder = std::filesystem::path(in).parent_path().string();
      if (command.reads_viewer_files && host::IsProgramInput(out, apps::kProgramFiles, folder))
        return out + " would write over a file the viewer reads";
    }
  }
  return "";
}

// The options that take a number, the numbers they take, and what a usage error says of another.
struct NumericOption {
  const char* name;
  // Both ends are inclusive.
  long long low, high;
  // Returned whole as the usage error, so it has to state the same range as low and high.
  const char* takes;
};
// Tile ids start at 1 because 0 is Tiled's empty cell. The upper limit, 268435455, leaves the top
// four bits of a 32-bit id clear, where Tiled keeps its flip and rotation flags.
constexpr NumericOption kNumericOptions[] = {
    {"--scale", 1, kMaxScale, "--scale takes 1 to 64"},
    {"--grass", 1, 0x0FFFFFFF, "--grass takes a tile id from 1 to 268435455"},
    {"--water", 1, 0x0FFFFFFF, "--water takes a tile id from 1 to 268435455"},
};

// Reads an option's value before the command runs, so a bad one is a usage error: the number
// into `numbers` for a numeric option; "" when the value will do, else what is wrong with it.
std::string ReadOption(const std::string& option, const std::string& value, Numbers& numbers) {
  // An option that is not in the table, such as --preview or --tiles, falls through to the empty
  // string and is kept as text only.
  for (const NumericOption& numeric : kNumericOptions) {
    if (option != numeric.name) continue;
    const std::optional<long long> number = Number(value, numeric.low, numeric.high);
    // The same message answers text that is no number and a number out of range: --scale 4x and
    // --scale 65 both give "--scale takes 1 to 64".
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
  const Command* found = assets_commands::FindCommand(name);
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
