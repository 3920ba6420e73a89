// Binding, clearing and presenting the back buffer.
#include <algorithm>
#include <cstring>

#include "gfx/graphics.h"

namespace gfx {

void Graphics::SetBuffers(uint16_t buffer_segment, uint16_t screen_segment) {
  buffer_segment_ = buffer_segment;
  screen_segment_ = screen_segment;
}

void Graphics::ClearBuffer(uint16_t colour) {
  auto buffer = memory_.Span(buffer_segment_, 0, kBufferBytes);
  std::fill(buffer.begin(), buffer.end(), static_cast<uint8_t>(colour));
}

void Graphics::ShowBuffer() {
  const auto from = memory_.Span(buffer_segment_, 0, kBufferBytes);
  const auto to = memory_.Span(screen_segment_, 0, kBufferBytes);
  if (to.data() > from.data() && to.data() < from.data() + kBufferBytes) {
    // The copy runs upward four bytes at a time, so a screen that overlaps the buffer from
    // above sees bytes the copy has already written.
    for (uint32_t i = 0; i < kBufferBytes; i += 4) std::memmove(&to[i], &from[i], 4);
    return;
  }
  std::memmove(to.data(), from.data(), kBufferBytes);
}

}  // namespace gfx
