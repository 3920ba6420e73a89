// DrawView: one complete frame of the map window.
#include "pc/machine.h"
#include "viewer/program.h"

namespace viewer {

void Program::DrawView() {
  const pc::Memory& mem = machine_.memory();
  // The drawing changes neither the view nor the arrays' segments, so they are read once.
  const ViewPosition view = view_;
  const uint16_t tile_map = arrays_.TileMap, grass = arrays_.GrassImage, water = arrays_.WaterImage;
  graphics_.ClearBuffer(0);
  // Column by column, each from the top: 22 x 14 tiles from (TileX, TileY), shifted FineX
  // pixels left and FineY pixels up.
  for (int i = 0; i < kDrawnColumns; ++i) {
    for (int j = 0; j < kDrawnRows; ++j) {
      const int column = view.TileX + i;
      const int row = view.TileY + j;
      const int16_t code = static_cast<int16_t>(
          mem.Read16(tile_map, static_cast<uint16_t>((column + kMapColumns * row) * 2)));
      const int16_t x = static_cast<int16_t>(kTileSize * i - view.FineX);
      const int16_t y = static_cast<int16_t>(kTileSize * j - view.FineY);
      if (code == 1) {
        graphics_.PutSpriteKeyed(grass, 0, x, y, 0);
      } else if (code == 2) {
        graphics_.PutSpriteKeyed(water, 0, x, y, 0);
      }  // any other code leaves the cell empty
    }
  }
  graphics_.ShowBuffer();
}

}  // namespace viewer
