// What the file conversions share: their error, whole files in and out, and the program's own
// loaders run on a file of any name, so that a map or tile reads here as it does in the viewer.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "pc/emulator/dos/file_system.h"
#include "pc/emulator/emulated_pc.h"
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

// The most a command reads of an input it holds whole: a PNG tile (a tile's own PNG is under
// 2 KiB; the rest leaves room for an editor's colour profile and notes), a CSV map (50 rows of
// 50 codes take under 16 KiB even with spaces and quotes) and a Tiled map (a layer of a 50 x 50
// map takes about 10 KiB in CSV or JSON and 75 KiB in Tiled's XML form; the bound also keeps
// the JSON reader, which takes some 25 times a file's size, within 32 MiB). Map and tile files
// are read as the viewer reads them, a piece at a time, and need no bound.
inline constexpr size_t kMaxPngBytes = 4 << 20;
inline constexpr size_t kMaxCsvBytes = 1 << 20;
inline constexpr size_t kMaxTiledBytes = 1 << 20;
// How much of a file is read before its size is looked at, for a look at its header.
inline constexpr size_t kHeadBytes = 64 << 10;

// The whole file at `path`, standard input for "-": an InputError when it is not a regular file
// (decided before it is opened, so no FIFO or device is ever opened) or cannot be read; an
// Error when it holds more than `max_bytes`. `head`, when given, sees the file's first
// kHeadBytes (or all of a shorter one) before anything else is read and may refuse the file by
// throwing.
std::string ReadFile(const std::string& path, size_t max_bytes,
                     const std::function<void(std::string_view)>& head = {});
// Writes the file whole as host::OutputFile does ("-" is standard output); an OutputError when
// it cannot be written.
void WriteFile(const std::string& path, const std::string& contents);
// Writes several files as one output, each as WriteFile would: every one is opened and written
// before any is put in place, and those that go to a stream (standard output, a device, a FIFO)
// are written after the others, so an output that cannot be written leaves no new file behind.
struct FileToWrite {
  std::string path, contents;
};
void WriteFiles(const std::vector<FileToWrite>& files);

// The file of `name` in `folder` as the viewer finds it there (pc::MatchHostName);
// `folder`/`name` when none matches.
std::string FindInFolder(const std::string& folder, const std::string& name);

// How messages name an input: "standard input" for "-", else its path.
std::string InputName(const std::string& path);

// The program's LoadMap on the file at `path` as map1.map; "-" is standard input, which may be
// a pipe.
viewer::TileCodes LoadMapFile(const std::string& path);
// The program's LoadMap on `bytes` as map1.map, `name` being what messages call them.
viewer::TileCodes LoadMapBytes(const std::string& bytes, const std::string& name);
// The program's LoadMemoryImage on the file at `path`, standard input for "-".
viewer::ImageBytes LoadImageFile(const std::string& path);

// "IN: the viewer stops with "MESSAGE": REASON".
std::string Stops(const std::string& file, const viewer::ReadError& error);

// An emulated PC's set-up for running the program's loaders on `files`: what the program would
// write to the screen is dropped.
pc::Config LoaderConfig(std::shared_ptr<pc::FileSystem> files);

}  // namespace assets
