// The tile pictures: their size, the image arrays that hold them, and LoadMemoryImage, which
// loads one from its memory-image file. The viewer and the file tools load tiles with it.
#pragma once

#include <cstdint>

#include "runtime/runtime.h"

namespace viewer {

inline constexpr int kTileSize = 16;
// An image array: room for a 16 x 16 sprite image, its 4-byte header and 256 pixels.
inline constexpr uint32_t kImageBytes = 4 + kTileSize * kTileSize;

// LoadMemoryImage: the image in the memory-image file `file_name` to segment:offset, an image
// array, through the program's runtime.
void LoadMemoryImage(runtime::Runtime& runtime, const char* file_name, uint16_t segment,
                     uint16_t offset);

}  // namespace viewer
