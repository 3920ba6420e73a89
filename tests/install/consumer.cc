// A program built against the installed library: a 2 x 2 sprite drawn into the back buffer and
// shown, then read back from video memory.
#include <cstdint>
#include <cstdio>

#include "gfx/graphics.h"
#include "pc/emulator/emulated_pc.h"

int main() {
  pc::EmulatedPc machine;
  gfx::Graphics g(machine);
  g.SetBuffers(0x3000, pc::kVideoSegment);  // back buffer segment, screen segment
  pc::Memory& mem = machine.memory();
  mem.Write16(0x4000, 0, 2 * 8);  // a 2 x 2 sprite: width x 8, height, pixels
  mem.Write16(0x4000, 2, 2);
  const uint8_t pixels[] = {10, 11, 12, 13};
  mem.CopyIn(0x4000, 4, pixels);
  g.ClearBuffer(0);
  g.PutSprite(0x4000, 0, 100, 50);
  g.ShowBuffer();
  const uint8_t seen[] = {g.GetPixel(100, 50), mem.Read8(pc::kVideoSegment, 50 * 320 + 101),
                          mem.Read8(pc::kVideoSegment, 51 * 320 + 100),
                          mem.Read8(pc::kVideoSegment, 51 * 320 + 101)};
  for (int i = 0; i < 4; ++i) {
    if (seen[i] != pixels[i]) {
      std::printf("pixel %d is %d, not %d\n", i, seen[i], pixels[i]);
      return 1;
    }
  }
  std::printf("the sprite is on the screen\n");
  return 0;
}
