// What the viewer will do with the map and tiles it finds: each file read item by item with the
// program's own loaders, and the warnings a map author needs about what they read.
#pragma once

#include <cstdint>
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

// Byte offsets in a file read from start to end, from the 32-bit positions its DOS channel keeps:
// a position lower than the one before has passed another 4 GiB.
class FileOffset {
 public:
  uint64_t operator()(uint32_t position) {
    if (position < last_) wraps_ += uint64_t{1} << 32;
    last_ = position;
    return wraps_ + position;
  }

 private:
  uint64_t wraps_ = 0;
  uint32_t last_ = 0;
};

// Checks map1.map, grass.nen and water.nen as the DOS of `files` finds them in its current
// directory. Every file is checked, also after one would stop the viewer.
CheckResult CheckFiles(const std::shared_ptr<pc::FileSystem>& files);

}  // namespace assets
