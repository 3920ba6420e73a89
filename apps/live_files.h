// What tiledemo --map and --tiles give the program: a Tiled map and a tileset image converted in
// memory, by the conversions of tiledemo-assets, into the files the program reads, over the
// folder's own; and the files --watch follows for them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "assets/files.h"
#include "assets/tiled.h"
#include "host/headless/file_watch.h"
#include "pc/emulator/dos/file_system.h"

namespace apps {

struct LiveSources {
  std::string folder;  // DIR: the program's files that nothing converts ("" the current folder)
  std::string map;     // a .tmx or .tmj, or "" for the folder's map1.map
  std::string tiles;   // a 32 x 16 tileset PNG, or "" for the folder's grass.nen and water.nen
  assets::TileIds ids;
};

// The program's files: those converted from `sources` in memory, found first, and the folder's
// for the rest. Throws assets::Error, naming the file, when a conversion fails; its warnings go
// to `warnings`.
std::shared_ptr<pc::FileSystem> ConvertSources(const LiveSources& sources,
                                               assets::Warnings& warnings);

// The files whose saves start the program again: the program's files in the folder (in any
// case, as DOS finds them) and the map and tileset converted.
std::vector<host::FileWatch::File> WatchedFiles(const LiveSources& sources);
// The same in a person's words, for the window's title.
std::string WatchedText(const LiveSources& sources);
// What a settled change of the watch says: "map1.map, grass.nen changed", or, when the system
// lost count of the changes, that any of the files may have.
std::string ChangedText(const std::vector<std::string>& names);

// A time the watch reports, `ns` long: "850 µs" below a millisecond, else "1.4 ms".
std::string DurationText(uint64_t ns);

}  // namespace apps
