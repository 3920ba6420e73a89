// What the VGA shows, copied out of the emulated PC whenever it changes: the mode 13h pixels and
// the DAC, so a host presents a new picture only when there is one.
#pragma once

#include <cstdint>
#include <vector>

#include "pc/emulator/hardware/vga.h"
#include "pc/memory.h"

namespace pc {
class EmulatedPc;
}

namespace host {

inline constexpr uint32_t kScreenPixels = pc::kScreenBytes;

class ScreenCapture {
 public:
  ScreenCapture() : pixels_(kScreenPixels, 0) {}

  // Copies the picture when it differs from the last one copied; true when it did. A text mode
  // counts as a picture of its own, without pixels.
  bool CaptureIfChanged(const pc::EmulatedPc& machine);

  bool graphics() const { return graphics_; }
  const std::vector<uint8_t>& pixels() const { return pixels_; }
  const pc::Palette& dac() const { return dac_; }

 private:
  bool graphics_ = false;
  std::vector<uint8_t> pixels_;
  pc::Palette dac_{};
  uint64_t dac_generation_ = ~uint64_t{0};
};

}  // namespace host
