// Sprite drawing with clipping to the 320 x 200 buffer.
#include <algorithm>
#include <vector>

#include "gfx/graphics.h"
#include "pc/machine.h"

namespace gfx {
namespace {

// Yields the pixels of image row r from segment:offset, wrapping inside the segment as the
// 16-bit source index does; rows that do not wrap are read in place.
class ImageRows {
 public:
  ImageRows(pc::Memory& mem, uint16_t seg, uint16_t pixels_offset, uint32_t width)
      : mem_(mem), seg_(seg), pixels_(pixels_offset), width_(width) {}

  const uint8_t* Row(uint32_t r) {
    const uint16_t off = static_cast<uint16_t>(pixels_ + r * width_);
    if (auto span = mem_.Span(seg_, off, width_); !span.empty()) return span.data();
    scratch_.resize(width_);
    mem_.CopyOut(seg_, off, scratch_);
    return scratch_.data();
  }

 private:
  pc::Memory& mem_;
  uint16_t seg_;
  uint16_t pixels_;
  uint32_t width_;
  std::vector<uint8_t> scratch_;
};

}  // namespace

void Graphics::PutSpriteKeyed(uint16_t image_segment, uint16_t image_offset, int16_t x, int16_t y,
                              uint16_t key) {
  pc::Memory& mem = machine_.memory();
  const int32_t width = mem.Read16(image_segment, image_offset) >> 3;
  if (width == 0) return;
  const int32_t height = mem.Read16(image_segment, static_cast<uint16_t>(image_offset + 2));
  if (height == 0) return;
  const uint8_t key_colour = static_cast<uint8_t>(key);
  uint8_t* buffer = mem.Span(buffer_segment_, 0, kBufferBytes).data();
  ImageRows rows(mem, image_segment, static_cast<uint16_t>(image_offset + 4), width);

  if (x >= 0 && y >= 0 && x + width <= kWidth - 1 && y + height <= kHeight - 1) {
    // Unclipped: the image and a one-pixel margin lie inside the buffer.
    uint8_t* dst = buffer + RowOffset(y) + x;
    for (int32_t r = 0; r < height; ++r, dst += kWidth) {
      const uint8_t* src = rows.Row(r);
      for (int32_t c = 0; c < width; ++c) {
        if (src[c] != key_colour) dst[c] = src[c];
      }
    }
    return;
  }

  // Clipped: rows above the buffer are passed over, the first row below it ends the drawing,
  // and of each visible row only the columns 0..319 are stored.
  const int32_t first_row = std::max(0, -int32_t{y});
  const int32_t end_row = std::min(height, kHeight - int32_t{y});
  const int32_t first_col = std::max(0, -int32_t{x});
  const int32_t end_col = std::min(width, kWidth - int32_t{x});
  if (first_col >= end_col) return;
  for (int32_t r = first_row; r < end_row; ++r) {
    const uint8_t* src = rows.Row(r) + first_col;
    uint8_t* dst = buffer + (RowOffset(y + r) + x + first_col);
    for (int32_t c = 0; c < end_col - first_col; ++c) {
      if (src[c] != key_colour) dst[c] = src[c];
    }
  }
}

}  // namespace gfx
