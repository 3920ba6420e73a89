// The clip of every image drawing operation: which part of an image drawn at (x, y) lies inside
// the 320 x 200 buffer, worked out once into one description that the row loops then follow
// without testing a coordinate again.
#pragma once

#include <algorithm>
#include <cstdint>

#include "gfx/graphics.h"

namespace gfx {

// The `cols` x `rows` pixels of an image, from image pixel (col, row) on, that land inside the
// buffer, from buffer pixel (x, y) on. Nothing of the image shows when cols or rows is 0; the
// other fields mean nothing then.
struct Visible {
  int32_t col, row;    // the first visible pixel in the image
  int32_t x, y;        // where it lands in the buffer
  int32_t cols, rows;  // how many columns and rows show
  constexpr bool Empty() const { return cols == 0 || rows == 0; }
};

// The visible part of a width x height image whose top-left pixel is drawn at (x, y). The
// coordinates come from 16-bit arguments, so no sum here can overflow.
constexpr Visible VisiblePart(int32_t width, int32_t height, int32_t x, int32_t y) {
  const int32_t col = std::max(0, -x);
  const int32_t row = std::max(0, -y);
  const int32_t cols = std::max(0, std::min(width, kWidth - x) - col);
  const int32_t rows = std::max(0, std::min(height, kHeight - y) - row);
  return {col, row, x + col, y + row, cols, rows};
}

}  // namespace gfx
