// The tile viewer: start-up, the view position and its scroll rules, the main loop, and the
// program-wide data that LoadMap, LoadTiles and DrawView work on.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "gfx/graphics.h"
#include "keyboard/hook.h"
#include "runtime/runtime.h"

namespace pc {
class Machine;
}

namespace viewer {

inline constexpr int kMapColumns = 50;
inline constexpr int kMapRows = 50;
inline constexpr int kMapItems = kMapColumns * kMapRows;
inline constexpr int kTileSize = 16;
// Whole tiles across and down the 320 x 200 screen; half a row more fits below them.
inline constexpr int kWindowColumns = 20;
inline constexpr int kWindowRows = 12;
// DrawView draws two more columns and rows, 22 x 14, for the partly visible tiles at the edges.
// While FineX stays in 1-16 at most 21 columns show; the 22nd shows when FineX is beyond 16.
inline constexpr int kDrawnColumns = kWindowColumns + 2;
inline constexpr int kDrawnRows = kWindowRows + 2;
// The largest TileX and TileY the scroll rules reach; there the drawn columns end at the map's
// last one.
inline constexpr int kTileLimit = kMapColumns - kDrawnColumns;
// An image array: room for a 16 x 16 sprite image, its 4-byte header and 256 pixels.
inline constexpr uint32_t kImageBytes = 4 + kTileSize * kTileSize;

// Tile codes, element (c, r) at c + 50 * r.
using TileCodes = std::array<int16_t, kMapItems>;

struct ViewPosition {
  int16_t TileX = 5;
  int16_t TileY = 5;
  // Beyond the 1-16 the scroll rules keep: the first Right press moves the view 3 pixels back.
  int16_t FineX = 20;
  int16_t FineY = 5;
};

// The five arrays, each named by the segment of its block.
struct Arrays {
  uint16_t GrassImage = 0;
  uint16_t WaterImage = 0;
  uint16_t TileMap = 0;
  uint16_t BackBuffer = 0;
  uint16_t KeyTable = 0;
};

// Lets a driver watch the program without changing it.
struct Observer {
  std::function<void(const TileCodes&)> map_loaded;
};

class Program {
 public:
  explicit Program(pc::Machine& machine, Observer observer = {});

  // Runs the program to its end and returns its exit code.
  int Run();

 private:
  friend class ProgramPeer;  // viewer/program_peer.h: tests drive the procedures one by one
  friend class FileReader;   // viewer/file_reader.h: the file tools run the loaders on their own

  // The start-up after the runtime's own, up to the first frame.
  void StartUp();
  void Allocate();
  void SwitchToMode13h();
  void LoadMap();
  // LoadMap's file, on its channel: the open (after the close that comes first) and the close.
  static constexpr int kMapFile = 1;
  void OpenMapFile();
  void CloseMapFile();
  void LoadTiles();
  void DrawView();
  // One pass of the main loop after its interrupt point; false when Esc ends the program.
  bool Pass();

  // The two operations of the map reader.
  struct Item {
    std::string text;     // at most the characters that ItemToInteger examines
    uint32_t offset = 0;  // of the item's first byte in the file
  };
  Item ReadItem(int file_number);
  int16_t ItemToInteger(const Item& item);
  void LoadMemoryImage(const char* file_name, uint16_t segment, uint16_t offset);

  bool KeyDown(int entry) const;
  void ReadTileMapInto(TileCodes& codes) const;

  pc::Machine& machine_;
  Observer observer_;
  runtime::Runtime runtime_;
  gfx::Graphics graphics_;
  keyboard::Hook hook_;
  Arrays arrays_;
  ViewPosition view_;
};

// The program's entry: runs it on `machine` and returns the exit code.
int RunProgram(pc::Machine& machine, Observer observer = {});

}  // namespace viewer
