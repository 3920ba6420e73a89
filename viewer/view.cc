// DrawView: one complete frame of the map window.
#include "pc/machine.h"
#include "viewer/program.h"

namespace viewer {

void Program::DrawView() {
  const pc::Memory& mem = machine_.memory();
  graphics_.ClearBuffer(0);
  // Column by column, each from the top: 22 x 14 tiles from (TileX, TileY), shifted FineX
  // pixels left and FineY pixels up.
  for (int i = 0; i < kDrawnColumns; ++i) {
    for (int j = 0; j < kDrawnRows; ++j) {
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
      }  // any other code leaves the cell empty
    }
  }
  graphics_.ShowBuffer();
}

}  // namespace viewer
