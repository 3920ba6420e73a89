// What the viewer will do with the map and tiles it finds: each file read item by item with the
// program's own loaders, and the warnings a map author needs about what they read.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pc/emulator/dos/file_system.h"

namespace assets {

struct CheckResult {
  bool ok = false;  // the viewer loads all three files
  // For a person, in order: warnings, the failures, and "OK: ..." with the map's counts.
  std::vector<std::string> lines;
};

// Checks map1.map, grass.nen and water.nen as the DOS of `files` finds them in its current
// directory. Every file is checked, also after one would stop the viewer.
CheckResult CheckFiles(const std::shared_ptr<pc::FileSystem>& files);

}  // namespace assets
