// Where the program's failing operations lie in the module's code segment. The error report
// shows these offsets, so each operation that can fail has an address of its own and the same
// failure always reports the same address.
#pragma once

#include "runtime/errors.h"

namespace viewer::sites {

using runtime::CodeSite;

// Start-up: the five array allocations and the switch to mode 13h.
inline constexpr CodeSite kAllocGrassImage{0x0035};
inline constexpr CodeSite kAllocWaterImage{0x0052};
inline constexpr CodeSite kAllocTileMap{0x006F};
inline constexpr CodeSite kAllocBackBuffer{0x008C};
inline constexpr CodeSite kAllocKeyTable{0x00A9};
inline constexpr CodeSite kSwitchMode{0x00F1};

// LoadMap.
inline constexpr CodeSite kMapCloseBefore{0x0136};
inline constexpr CodeSite kMapOpen{0x0147};
inline constexpr CodeSite kMapReadItem{0x01B3};
inline constexpr CodeSite kMapConvert{0x01C2};
inline constexpr CodeSite kMapClose{0x0201};

// LoadMemoryImage, shared by both tile files.
inline constexpr CodeSite kImageOpen{0x0265};
inline constexpr CodeSite kImageReadHeader{0x0290};
inline constexpr CodeSite kImageShortHeader{0x02A4};
inline constexpr CodeSite kImageReadData{0x02D9};
inline constexpr CodeSite kImageShortData{0x02ED};
inline constexpr CodeSite kImageTooLarge{0x02FB};
inline constexpr CodeSite kImageClose{0x0312};

}  // namespace viewer::sites
