// The tile viewer: start-up, the view position and its scroll rules, the main loop, and the
// program-wide data that LoadMap, LoadTiles and DrawView work on.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "gfx/graphics.h"
#include "keyboard/hook.h"
#include "runtime/runtime.h"
#include "viewer/map_reader.h"
#include "viewer/tile_loader.h"

namespace pc {
class Machine;
}

namespace viewer {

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

struct ViewPosition {
  int16_t TileX = 5;
  int16_t TileY = 5;
  // Beyond the 1-16 the scroll rules keep: the first Right press moves the view 3 pixels back.
  int16_t FineX = 20;
  int16_t FineY = 5;

  bool operator==(const ViewPosition&) const = default;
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
  // The two image arrays once the tiles are loaded, each its sprite image's header (width x 8,
  // height) and pixels, kImageBytes long.
  std::function<void(std::span<const uint8_t> grass, std::span<const uint8_t> water)> tiles_loaded;
  // After each frame of the map window is drawn: the view it shows.
  std::function<void(const ViewPosition&)> view_drawn;
};

class Program {
 public:
  explicit Program(pc::Machine& machine, Observer observer = {});

  // Runs the program to its end and returns its exit code.
  int Run();

  // The program a step at a time, for the file tools, tests, fuzz targets and benchmarks, once
  // the runtime's start-up has run: the program's start-up up to the first frame, or its first
  // steps; one pass of the main loop after its interrupt point (false when Esc ends the
  // program); one frame; and the state they leave.
  void StartUp();
  void Allocate();
  void SwitchToMode13h();
  bool Pass();
  void DrawView();
  runtime::Runtime& runtime() { return runtime_; }
  const runtime::Runtime& runtime() const { return runtime_; }
  const Arrays& arrays() const { return arrays_; }
  const ViewPosition& view() const { return view_; }

 private:
  void LoadTiles();
  bool KeyDown(int entry) const;

  pc::Machine& machine_;
  Observer observer_;
  runtime::Runtime runtime_;
  MapReader map_reader_{runtime_};
  gfx::Graphics graphics_;
  keyboard::Hook hook_;
  Arrays arrays_;
  ViewPosition view_;
};

// The program's entry: runs it on `machine` and returns the exit code.
int RunProgram(pc::Machine& machine, Observer observer = {});

}  // namespace viewer
