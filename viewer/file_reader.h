// The program's own readers of its files, driven one step at a time by the file tools: LoadMap
// whole or item by item, and LoadMemoryImage on any file name. They run the program's runtime
// and loaders on a machine of the tool's, so a file reads there exactly as it does in the viewer.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "viewer/program.h"

namespace viewer {

// A read at which the viewer would stop with an error report.
struct ReadError {
  std::string message;  // the report's message: "Input past end of file"
  std::string reason;   // what in the file leads to it, for a person; may be empty
  int error = 0;        // its number (runtime::Error), for a caller to tell errors apart by;
                        // 0 when the program stops before its runtime could start
};

// One item of the map file as ReadItem cut it out.
struct MapItem {
  int index = 0;        // from 0; item k becomes TileMap(k div 50, k mod 50)
  uint32_t offset = 0;  // of its first byte in the file
  std::string text;     // line feeds kept; no more than ItemToInteger examines
};

using ImageBytes = std::array<uint8_t, kImageBytes>;

// Every operation throws ReadError where the program would stop.
class FileReader {
 public:
  // Runs the runtime's start-up and allocates the program's arrays on `machine`.
  explicit FileReader(pc::Machine& machine);
  ~FileReader();
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  // LoadMap itself: the 2,500 codes of map1.map, element (c, r) at c + 50 * r.
  TileCodes LoadMap();

  // LoadMap's steps one at a time, for a tool that says which item went wrong and reads on past
  // the 2,500th: the open of map1.map on the map's channel, ReadItem and ItemToInteger.
  void OpenMap();
  MapItem ReadItem();
  int16_t ItemToInteger(const MapItem& item);
  // Where the next ReadItem starts reading.
  uint32_t MapOffset() const;
  void CloseMap();

  // LoadMemoryImage of `name` into a zero-filled image array, and the array's bytes after it.
  ImageBytes LoadMemoryImage(const std::string& name);

 private:
  [[noreturn]] void Stop(const runtime::FatalError& error);
  runtime::Runtime& runtime() { return program_.runtime(); }

  Program program_;
  MapReader map_reader_{program_.runtime()};
  int next_index_ = 0;
};

}  // namespace viewer
