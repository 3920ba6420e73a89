// The off-screen graphics library for VGA mode 13h: a 320 x 200 back buffer of one byte a
// pixel, sprite images (a word of width x 8, a word of height, then the pixels row by row), and
// the operations that draw into the buffer, copy it to the screen, set and read the palette and
// wait for the vertical retrace. Arguments are 16-bit values; the buffer and screen are given as
// segments, images and palette blocks as segment and offset, all in the PC's memory.
//
// This is the library's only public header. A caller binds the buffer and the screen once with
// SetBuffers and may then call the drawing operations in any order; the palette operations and
// WaitRetrace talk to the VGA ports and need no SetBuffers. Coordinates are signed, segments and
// offsets unsigned, and colours, palette indices and components use only their low byte.
// No operation ever writes outside offsets 0..63,999 of the buffer segment, the destination it
// is given, or (ShowBuffer) the screen: arguments beyond the documented limits are clipped or
// ignored as noted beside each operation.
#pragma once

#include <cstdint>

#include "pc/machine.h"

namespace gfx {

inline constexpr int kWidth = pc::kScreenWidth;
inline constexpr int kHeight = pc::kScreenHeight;
inline constexpr uint32_t kBufferBytes = pc::kScreenBytes;
// A palette block: for each colour, one unused byte then red, green and blue.
inline constexpr uint32_t kPaletteBlockBytes = 256 * 4;

class Graphics {
 public:
  explicit Graphics(pc::Machine& machine) : machine_(machine), memory_(machine.memory()) {}

  // Back buffer and keyed sprites.
  void SetBuffers(uint16_t buffer_segment, uint16_t screen_segment);
  // Sets all 64,000 buffer bytes to the low byte of colour.
  void ClearBuffer(uint16_t colour);
  // Copies the buffer to the screen segment, without waiting for the retrace.
  void ShowBuffer();
  // Draws the image at image_segment:image_offset with its top-left pixel at (x, y), clipped to
  // the buffer, leaving out the pixels equal to the low byte of key.
  void PutSpriteKeyed(uint16_t image_segment, uint16_t image_offset, int16_t x, int16_t y,
                      uint16_t key);

  // Further drawing. The image operations read and write the sprite image format above; an
  // image with width or height 0 draws nothing.

  // PutSpriteKeyed with every pixel opaque.
  void PutSprite(uint16_t image_segment, uint16_t image_offset, int16_t x, int16_t y);
  // Copies the 256 pixel bytes after the 4-byte header (which is not read) to (x, y) as 16
  // rows of 16. Meant for 0 <= x <= 304 and 0 <= y <= 184; elsewhere the tile is clipped.
  void PutTile16(uint16_t image_segment, uint16_t image_offset, int16_t x, int16_t y);
  // Writes the buffer rectangle (x1, y1)-(x2, y2), corners included, as a sprite image of
  // 4 + width x height bytes at dest_segment:dest_offset. x2 and y2, read as unsigned, are
  // clamped to 319 and 199; a negative x1 or y1 is taken as 0; a rectangle left empty by that
  // (x1 > x2 or y1 > y2) writes nothing, not even the header.
  void GetSprite(uint16_t dest_segment, uint16_t dest_offset, int16_t x1, int16_t y1, int16_t x2,
                 int16_t y2);
  // Sets pixel (x, y) to the low byte of colour; ignored outside the buffer.
  void PutPixel(int16_t x, int16_t y, uint16_t colour);
  // The pixel at (x, y), 0..255; 0 outside the buffer.
  int16_t GetPixel(int16_t x, int16_t y) const;
  // A line from (x1, y1) to (x2, y2), both ends included, with an error term that starts at 0,
  // so each minor-axis step comes as late as it can: a line and its reverse may differ. End
  // points outside the buffer are allowed: only the line's pixels inside it are plotted.
  void DrawLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint16_t colour);
  // Every buffer byte equal to the low byte of old_colour becomes the low byte of new_colour.
  void ReplaceColour(uint16_t old_colour, uint16_t new_colour);

  // Palette and retrace, through the VGA's DAC and status ports.

  // Sets palette entry `index` to red, green, blue (six bits each on the VGA).
  void SetColour(uint16_t red, uint16_t green, uint16_t blue, uint16_t index);
  // Reads all 256 entries into the palette block at segment:offset; the unused byte of each
  // colour keeps what it held.
  void GetPalette(uint16_t segment, uint16_t offset);
  // Sets all 256 entries from the palette block at segment:offset.
  void SetPalette(uint16_t segment, uint16_t offset);
  // Returns as soon as a read of the status port shows the vertical retrace, which may be at
  // once and near the retrace's end.
  void WaitRetrace();

 private:
  pc::Machine& machine_;
  pc::Memory& memory_;  // the machine's, looked up once: every operation draws into it
  uint16_t buffer_segment_ = 0;
  uint16_t screen_segment_ = 0;
};

// Row offsets into the buffer are y * 256 + y * 64.
constexpr int32_t RowOffset(int32_t y) { return (y << 8) + (y << 6); }

}  // namespace gfx
