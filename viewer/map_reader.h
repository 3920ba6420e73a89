// The map reader: the map's shape and tile codes, and LoadMap with its two operations, ReadItem,
// which cuts the next item out of the map file's text, and ItemToInteger, which turns an item's
// text into a 16-bit integer. The viewer, the file tools and their check all read maps with it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/runtime.h"

namespace pc {
class Memory;
}

namespace viewer {

inline constexpr int kMapColumns = 50;
inline constexpr int kMapRows = 50;
inline constexpr int kMapItems = kMapColumns * kMapRows;

// Tile codes, element (c, r) at c + 50 * r.
using TileCodes = std::array<int16_t, kMapItems>;
// The codes DrawView draws a tile for; any other code leaves its cell empty.
inline constexpr int16_t kGrassCode = 1;
inline constexpr int16_t kWaterCode = 2;

class MapReader {
 public:
  // LoadMap's file channel.
  static constexpr int kMapFile = 1;

  struct Item {
    std::string text;     // at most the characters that ItemToInteger examines
    uint32_t offset = 0;  // of the item's first byte in the file
  };

  explicit MapReader(runtime::Runtime& runtime) : runtime_(runtime) {}

  // LoadMap: the map file's 2,500 items into the tile map array at segment `tile_map`.
  void LoadMap(uint16_t tile_map);
  // LoadMap's file, on its channel: the open (after the close that comes first) and the close.
  void OpenMapFile();
  void CloseMapFile();
  Item ReadItem(int file_number);
  int16_t ItemToInteger(const Item& item);

 private:
  runtime::Runtime& runtime_;
};

// The codes in the tile map array at segment `tile_map`.
TileCodes ReadTileMap(const pc::Memory& memory, uint16_t tile_map);

// Whether an item's text is a hexadecimal or octal number with more digits than 32 bits hold:
// ItemToInteger stops gathering at the digit that overflows and reads the rest as if it were
// not there, so &HFFFFFFFFFFFF loads as &HFFFFFFFF, -1.
bool RadixDigitsCut(std::string_view item_text);

// The codes as the tools show them: 50 lines, line r holding map row r's 50 codes from column 0
// on, separated by `separator`, each line ended by LF.
std::string RowsText(const TileCodes& codes, char separator);

}  // namespace viewer
