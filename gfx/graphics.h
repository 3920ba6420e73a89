// The off-screen graphics library for VGA mode 13h: a 320 x 200 back buffer of one byte a
// pixel, sprite images (a word of width x 8, a word of height, then the pixels row by row), and
// the operations that draw into the buffer, copy it to the screen, set and read the palette and
// wait for the vertical retrace. Arguments are 16-bit values; the buffer and screen are given as
// segments, images and palette blocks as segment and offset, all in the PC's memory.
#pragma once

#include <cstdint>

namespace pc {
class Machine;
}

namespace gfx {

inline constexpr int kWidth = 320;
inline constexpr int kHeight = 200;
inline constexpr uint32_t kBufferBytes = kWidth * kHeight;

class Graphics {
 public:
  explicit Graphics(pc::Machine& machine) : machine_(machine) {}

  // Back buffer and keyed sprites.
  void SetBuffers(uint16_t buffer_segment, uint16_t screen_segment);
  void ClearBuffer(uint16_t colour);
  void ShowBuffer();
  void PutSpriteKeyed(uint16_t image_segment, uint16_t image_offset, int16_t x, int16_t y,
                      uint16_t key);

  uint16_t buffer_segment() const { return buffer_segment_; }
  uint16_t screen_segment() const { return screen_segment_; }

 private:
  pc::Machine& machine_;
  uint16_t buffer_segment_ = 0;
  uint16_t screen_segment_ = 0;
};

// Row offsets into the buffer are y * 256 + y * 64.
constexpr int32_t RowOffset(int32_t y) { return (y << 8) + (y << 6); }

}  // namespace gfx
