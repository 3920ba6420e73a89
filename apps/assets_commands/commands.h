// The commands of tiledemo-assets: one table, one row a command (its name, arguments, help, the
// files it reads and writes, and what runs it), from which main's dispatch, the usage, each
// command's --help, the refusal of outputs and the completion come. Each command's code is a
// file of its own in this folder; main reads the command line.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "assets/files.h"
#include "viewer/map_reader.h"

namespace assets_commands {

// A command's operands, as given.
using Args = std::vector<std::string>;
// The options given, by name ("" for a flag); the numeric ones' values, read once as the command
// line is.
using Options = std::map<std::string, std::string>;
using Numbers = std::map<std::string, long long>;

// The files a command reads and writes, for the refusal of an output that would write over one
// of them.
struct Files {
  std::vector<std::string> inputs, outputs;
};

struct Command {
  const char* name;
  const char* synopsis;  // what follows the name on its usage line
  const char* summary;   // its line in tiledemo-assets --help
  // It reads the viewer's own files, so the folders it reads from hold files the viewer reads,
  // which it may not write over.
  bool reads_viewer_files;
  // What it reads and writes (IN and OUT, its two operands, for most), for the refusal of an
  // output; before the fields that follow, so that no row leaves it out.
  Files (*files)(const Args& args, Options& options);
  int min_operands, max_operands;
  std::vector<std::string> options;  // each takes a value
  std::vector<std::string> flags;    // options that take no value
  const char* help;                  // what COMMAND --help says after its usage line
  int (*run)(const Args& args, Options& options, const Numbers& numbers);
};

// The commands, in the order the usage lists them; the one named `name`, or nullptr.
const std::vector<Command>& Commands();
const Command* FindCommand(const std::string& name);

// The commands' code.
int Png2Nen(const Args& args, Options& options, const Numbers& numbers);
int Nen2Png(const Args& args, Options& options, const Numbers& numbers);
int Csv2Map(const Args& args, Options& options, const Numbers& numbers);
int Map2Csv(const Args& args, Options& options, const Numbers& numbers);
int Tmx2Map(const Args& args, Options& options, const Numbers& numbers);
int Map2Tmx(const Args& args, Options& options, const Numbers& numbers);
Files Map2TmxFiles(const Args& args, Options& options);
int Check(const Args& args, Options& options, const Numbers& numbers);

// What the commands share.
constexpr int kCheckFailed = 1;  // the viewer would stop with an error report
void PrintWarnings(const assets::Warnings& warnings);
// Where a command's report of what it wrote goes: standard error when the file itself goes to
// standard output.
FILE* Report(const std::string& out);
// Writes the map file of `codes` to `path`, read back through the loader first, and says so.
void WriteMap(const std::string& path, const viewer::TileCodes& codes);

}  // namespace assets_commands
