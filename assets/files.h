// What the file conversions share: their error, whole files in and out, and the program's own
// loaders run on a file of any name, so that a map or tile reads here as it does in the viewer.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "pc/emulator/emulated_pc.h"
#include "pc/emulator/file_system.h"
#include "viewer/file_reader.h"
#include "viewer/program.h"

namespace assets {

// Why a conversion cannot be made, for a person: it names the file.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// An input file that cannot be read at all, and an output file that cannot be written.
class InputError : public Error {
 public:
  using Error::Error;
};
class OutputError : public Error {
 public:
  using Error::Error;
};

// What a conversion could do but a person should know about.
using Warnings = std::vector<std::string>;

// The whole file; an InputError when it cannot be read.
std::string ReadFile(const std::string& path);
// Writes the file whole as host::OutputFile does ("-" is standard output); an OutputError when
// it cannot be written.
void WriteFile(const std::string& path, const std::string& contents);

// The file of `name` in `folder` as the viewer finds it there (pc::MatchHostName);
// `folder`/`name` when none matches.
std::string FindInFolder(const std::string& folder, const std::string& name);

// The program's LoadMap on the file at `path` as map1.map.
viewer::TileCodes LoadMapFile(const std::string& path);
// The program's LoadMap on `bytes` as map1.map, `name` being what messages call them.
viewer::TileCodes LoadMapBytes(const std::string& bytes, const std::string& name);
// The program's LoadMemoryImage on the file at `path`.
viewer::ImageBytes LoadImageFile(const std::string& path);

// "IN: the viewer stops with "MESSAGE": REASON".
std::string Stops(const std::string& file, const viewer::ReadError& error);

// An emulated PC's set-up for running the program's loaders on `files`: what the program would
// write to the screen is dropped.
pc::Config LoaderConfig(std::shared_ptr<pc::FileSystem> files);

// Counts written as people read them: 1,234.
std::string Count(long long n);

// "N grass, M water and K empty cells" of a map.
std::string CellCounts(const viewer::TileCodes& codes);

}  // namespace assets
