// tiledemo-gfx-demo: draws one picture with each operation of the graphics library on a
// headless emulated PC in mode 13h and writes the screen as a PNG (default gfx_demo.png).
// Exits with 0, 64 for a bad command line, 74 when the PNG cannot be written.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "apps/command_line.h"
#include "apps/simd_choice.h"
#include "apps/stop_signals.h"
#include "gfx/graphics.h"
#include "host/headless/screen_dump.h"
#include "pc/emulator/emulated_pc.h"
#include "pc/services.h"

namespace {

constexpr apps::ProgramInfo kProgram{
    "tiledemo-gfx-demo", "tiledemo-gfx-demo [OUT.png]",
    "Draws one picture with each operation of the graphics library and writes the screen to\n"
    "OUT.png (default gfx_demo.png) in the palette's colours.\n"
    "\n"
    "  -h, --help, -V, --version\n"
    "  --   what follows is the file name, even if it begins with -\n"
    "\n"
    "Exit code: 0, 64 for a bad command line or TILEDEMO_SIMD, 74 when the PNG cannot be\n"
    "written.\n"
    "\n"
    "TILEDEMO_SIMD=portable|sse2|avx512|neon in the environment picks the drawing's SIMD code\n"
    "(default: the best this processor has).\n"};

// Free conventional memory well away from the BIOS data and the interrupt vectors.
constexpr uint16_t kBufferSegment = 0x3000;
constexpr uint16_t kImageSegment = 0x4000;
constexpr uint16_t kSpriteAt = 0x0000;
constexpr uint16_t kTileAt = 0x1000;
constexpr uint16_t kCopyAt = 0x2000;
constexpr uint16_t kPaletteAt = 0x8000;

// Colours of the VGA BIOS's default palette: greys from 16, the hue wheel from 32.
constexpr uint8_t kBackground = 24;
constexpr uint8_t kPanel = 20;
constexpr uint8_t kHue = 32;
constexpr uint8_t kTileDark = 120;  // a dark green used by nothing else
constexpr uint8_t kMagenta = 36;
// The default palette leaves 248-255 black: the demo gives them colours of its own.
constexpr uint8_t kHighlight = 248;
constexpr uint8_t kRamp = 249;
constexpr int kRampColours = 7;

void SetVideoMode(pc::EmulatedPc& machine, uint8_t mode) {
  pc::Registers regs = pc::Registers::Call(pc::VideoFunction::kSetMode, mode);
  machine.Interrupt(pc::vectors::kVideo, regs);
}

// A caption in the BIOS font at text cell (column, row), drawn on the screen.
void Caption(pc::EmulatedPc& machine, int column, int row, const char* text, uint8_t colour) {
  pc::Registers at = pc::Registers::Call(pc::VideoFunction::kSetCursorPosition);
  at.dx = static_cast<uint16_t>(row << 8 | column);
  machine.Interrupt(pc::vectors::kVideo, at);
  for (const char* p = text; *p; ++p) {
    pc::Registers put = pc::Registers::Call(pc::VideoFunction::kTeletype, static_cast<uint8_t>(*p));
    put.bx = colour;
    machine.Interrupt(pc::vectors::kVideo, put);
  }
}

// A 24 x 24 image of concentric squares, colour 0 at the rim, so an opaque draw shows it.
void MakeSprite(pc::Memory& mem) {
  constexpr int kSize = 24;
  mem.Write16(kImageSegment, kSpriteAt, kSize * 8);
  mem.Write16(kImageSegment, kSpriteAt + 2, kSize);
  for (int r = 0; r < kSize; ++r) {
    for (int c = 0; c < kSize; ++c) {
      const int ring = std::min(std::min(r, c), std::min(kSize - 1 - r, kSize - 1 - c));
      const uint8_t colour = ring == 0 ? 0 : static_cast<uint8_t>(kHue + 24 + ring * 4);
      mem.Write8(kImageSegment, static_cast<uint16_t>(kSpriteAt + 4 + r * kSize + c), colour);
    }
  }
}

// A 16 x 16 checkerboard tile; its header is never read by PutTile16.
void MakeTile(pc::Memory& mem) {
  mem.Write16(kImageSegment, kTileAt, 16 * 8);
  mem.Write16(kImageSegment, kTileAt + 2, 16);
  for (int i = 0; i < 256; ++i) {
    const bool dark = ((i / 16) / 4 + (i % 16) / 4) % 2;
    mem.Write8(kImageSegment, static_cast<uint16_t>(kTileAt + 4 + i),
               dark ? kTileDark : kHighlight);
  }
}

void Draw(pc::EmulatedPc& machine, gfx::Graphics& g) {
  pc::Memory& mem = machine.memory();
  g.ClearBuffer(kBackground);

  // Lines (top left): a fan from one point to the edge of the panel, and one line that starts
  // off the buffer and is clipped at its left edge.
  for (int16_t y = 12; y < 94; ++y) g.DrawLine(2, y, 157, y, kPanel);
  for (int i = 0; i <= 24; ++i) {
    const int16_t x = static_cast<int16_t>(2 + i * 156 / 24);
    g.DrawLine(80, 92, x, 12, static_cast<uint16_t>(kHue + i % 24));
  }
  g.DrawLine(-40, 30, 60, 90, 15);

  // Pixels (top right): a grid of dots and a parabola, one pixel each.
  for (int y = 12; y < 94; y += 4)
    for (int x = 162; x < 318; x += 4)
      g.PutPixel(static_cast<int16_t>(x), static_cast<int16_t>(y), 28);
  for (int x = -78; x <= 78; ++x) {
    const int y = 92 - x * x * 80 / (78 * 78);
    g.PutPixel(static_cast<int16_t>(240 + x), static_cast<int16_t>(y), 14);
  }

  // Opaque sprites (bottom left), one clipped at the left edge and one at the bottom.
  MakeSprite(mem);
  g.PutSprite(kImageSegment, kSpriteAt, 20, 120);
  g.PutSprite(kImageSegment, kSpriteAt, 60, 130);
  g.PutSprite(kImageSegment, kSpriteAt, 110, 110);
  g.PutSprite(kImageSegment, kSpriteAt, -12, 160);
  g.PutSprite(kImageSegment, kSpriteAt, 100, 188);

  // Tiles (bottom right): two rows of 16 x 16 tiles. Between them the tiles' dark green is
  // replaced by magenta all over the buffer, so only the first row shows the change.
  MakeTile(mem);
  for (int16_t x = 164; x < 320 - 16; x += 20) g.PutTile16(kImageSegment, kTileAt, x, 108);
  g.ReplaceColour(kTileDark, kMagenta);
  for (int16_t x = 164; x < 320 - 16; x += 20) g.PutTile16(kImageSegment, kTileAt, x, 126);

  // A copy: the top of the fan captured and put back under the tiles.
  g.GetSprite(kImageSegment, kCopyAt, 40, 12, 120, 52);
  g.PutSprite(kImageSegment, kCopyAt, 164, 146);

  // Palette bars (bottom right): a red ramp in 249-255 through a palette block.
  g.GetPalette(kImageSegment, kPaletteAt);
  for (int n = 0; n < kRampColours; ++n) {
    const uint16_t entry = static_cast<uint16_t>(kPaletteAt + (kRamp + n) * 4);
    mem.Write8(kImageSegment, static_cast<uint16_t>(entry + 1), static_cast<uint8_t>(15 + n * 8));
    mem.Write8(kImageSegment, static_cast<uint16_t>(entry + 2), 4);
    mem.Write8(kImageSegment, static_cast<uint16_t>(entry + 3), 4);
  }
  g.SetPalette(kImageSegment, kPaletteAt);
  for (int n = 0; n < kRampColours; ++n) {
    for (int y = 178; y < 196; ++y) {
      const int16_t x = static_cast<int16_t>(254 + n * 9);
      g.DrawLine(x, static_cast<int16_t>(y), static_cast<int16_t>(x + 6), static_cast<int16_t>(y),
                 static_cast<uint16_t>(kRamp + n));
    }
  }

  // One palette entry: the tiles' light squares, black in the default palette, turn orange.
  g.SetColour(63, 40, 0, kHighlight);
}

}  // namespace

int main(int argc, char** argv) {
  apps::IgnoreBrokenPipe();
  std::string path;
  apps::Arguments args(argc, argv, 1);
  while (args.Next()) {
    const std::string& arg = args.text();
    if (args.is_option()) {
      if (std::optional<int> done = apps::StandardOption(kProgram, arg)) return *done;
      return apps::UsageError(kProgram, "unknown option " + arg);
    }
    if (!path.empty()) return apps::UsageError(kProgram, "one output file at most");
    path = arg;
  }
  if (path.empty()) path = "gfx_demo.png";
  if (!apps::UseSimdFromEnvironment(kProgram)) return apps::kUsageError;

  pc::EmulatedPc machine;
  SetVideoMode(machine, 0x13);
  gfx::Graphics g(machine);
  g.SetBuffers(kBufferSegment, pc::kVideoSegment);
  Draw(machine, g);
  g.WaitRetrace();
  g.ShowBuffer();

  Caption(machine, 0, 0, "DrawLine", 15);
  Caption(machine, 20, 0, "PutPixel", 15);
  Caption(machine, 0, 12, "PutSprite", 15);
  Caption(machine, 20, 12, "PutTile16 GetSprite", 15);
  Caption(machine, 32, 21, "Palette", 15);

  std::string error;
  if (!host::WriteScreenPng(machine, path, error)) {
    std::fprintf(stderr, "tiledemo-gfx-demo: %s\n", error.c_str());
    return apps::kOutputError;
  }
  return 0;
}
