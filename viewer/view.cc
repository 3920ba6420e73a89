// DrawView: one complete frame of the map window.
#include "pc/machine.h"
#include "viewer/program.h"

namespace viewer {

void Program::DrawView() {
  constexpr int kVisibleColumns = kWindowColumns;
  constexpr int kVisibleRows = kWindowRows;
  const pc::Memory& mem = machine_.memory();
  graphics_.ClearBuffer(0);
  // Column by column, each from the top; one more column and row than fully fit, for the
  // partly visible tiles at the right and bottom.
  for (int i = 0; i <= kVisibleColumns + 1; ++i) {
    for (int j = 0; j <= kVisibleRows + 1; ++j) {
      const int column = view_.TileX + i;
      const int row = view_.TileY + j;
      const int16_t code = static_cast<int16_t>(
          mem.Read16(arrays_.TileMap, static_cast<uint16_t>((column + kMapColumns * row) * 2)));
      const int16_t x = static_cast<int16_t>(kTileSize * i - view_.FineX);
      const int16_t y = static_cast<int16_t>(kTileSize * j - view_.FineY);
      if (code == 1) {
        graphics_.PutSpriteKeyed(arrays_.GrassImage, 0, x, y, 0);
      } else if (code == 2) {
        graphics_.PutSpriteKeyed(arrays_.WaterImage, 0, x, y, 0);
      }
    }
  }
  graphics_.ShowBuffer();
}

}  // namespace viewer
