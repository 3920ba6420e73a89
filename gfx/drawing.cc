// Single pixels, straight lines and colour replacement on the back buffer.
#include <cstdlib>
#include <cstring>

#include "gfx/graphics.h"

namespace gfx {
namespace {

constexpr bool Inside(int32_t x, int32_t y) {
  return x >= 0 && x < kWidth && y >= 0 && y < kHeight;
}

// The line's walk, shared by both paths: `plot` is called for each pixel in order, `step_major`
// and `step_minor` move the current position along the major and minor axes. The error term
// starts at 0 rather than half an extent, so a minor step comes only once the accumulated
// distance reaches a whole extent.
template <typename Plot, typename StepMajor, typename StepMinor>
void Walk(int32_t major_extent, int32_t minor_extent, Plot plot, StepMajor step_major,
          StepMinor step_minor) {
  int32_t error = 0;
  for (int32_t count = major_extent + 1; count > 0; --count) {
    plot();
    step_major();
    error += minor_extent;
    if (error >= major_extent) {
      step_minor();
      error -= major_extent;
    }
  }
}

}  // namespace

void Graphics::PutPixel(int16_t x, int16_t y, uint16_t colour) {
  if (!Inside(x, y)) return;
  memory_.Span(buffer_segment_, 0, kBufferBytes)[RowOffset(y) + x] = static_cast<uint8_t>(colour);
}

int16_t Graphics::GetPixel(int16_t x, int16_t y) const {
  if (!Inside(x, y)) return 0;
  return memory_.Span(buffer_segment_, 0, kBufferBytes)[RowOffset(y) + x];
}

void Graphics::DrawLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint16_t colour) {
  const uint8_t c = static_cast<uint8_t>(colour);
  const int32_t x_step = x1 > x2 ? -1 : 1;
  const int32_t y_step = y1 > y2 ? -1 : 1;
  const int32_t row_step = y_step * kWidth;
  // 32-bit extents and error term: end points far outside the buffer must not overflow them.
  const int32_t x_extent = std::abs(int32_t{x2} - x1);
  const int32_t y_extent = std::abs(int32_t{y2} - y1);
  const bool x_major = x_extent > y_extent;
  const int32_t major = x_major ? x_extent : y_extent;
  const int32_t minor = x_major ? y_extent : x_extent;
  uint8_t* buffer = memory_.Span(buffer_segment_, 0, kBufferBytes).data();

  if (Inside(x1, y1) && Inside(x2, y2)) {
    // Every pixel between two inside end points is inside too: walk buffer offsets untested.
    // The walk steps once more after the last pixel, so it moves an offset, not a pointer,
    // which would point outside the buffer then.
    int32_t at = RowOffset(y1) + x1;
    const int32_t major_step = x_major ? x_step : row_step;
    const int32_t minor_step = x_major ? row_step : x_step;
    Walk(
        major, minor, [&] { buffer[at] = c; }, [&] { at += major_step; },
        [&] { at += minor_step; });
    return;
  }

  // An end point outside: the same walk in coordinates, storing only the pixels inside, so
  // that a pixel past the right edge is never carried into the next row.
  int32_t x = x1, y = y1;
  auto plot = [&] {
    if (Inside(x, y)) buffer[RowOffset(y) + x] = c;
  };
  auto step_x = [&] { x += x_step; };
  auto step_y = [&] { y += y_step; };
  if (x_major) {
    Walk(major, minor, plot, step_x, step_y);
  } else {
    Walk(major, minor, plot, step_y, step_x);
  }
}

void Graphics::ReplaceColour(uint16_t old_colour, uint16_t new_colour) {
  const uint8_t from = static_cast<uint8_t>(old_colour);
  const uint8_t to = static_cast<uint8_t>(new_colour);
  if (from == to) return;
  uint8_t* at = memory_.Span(buffer_segment_, 0, kBufferBytes).data();
  uint8_t* const end = at + kBufferBytes;
  // Each search covers the rest of the buffer up to and including its last byte.
  while (at < end) {
    at = static_cast<uint8_t*>(std::memchr(at, from, static_cast<size_t>(end - at)));
    if (at == nullptr) break;
    *at++ = to;
  }
}

}  // namespace gfx
