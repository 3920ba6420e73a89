// The picture's change test: the mode, then the DAC only when it was written, then the pixels.
#include "host/common/screen_capture.h"

#include <cstring>
#include <span>

#include "pc/emulator/emulated_pc.h"
#include "pc/services.h"

namespace host {

bool ScreenCapture::CaptureIfChanged(const pc::EmulatedPc& machine) {
  const pc::Vga& vga = machine.vga();
  const bool graphics = vga.mode() == pc::kMode13h;
  bool changed = graphics != graphics_;
  graphics_ = graphics;
  if (!graphics) return changed;

  if (vga.dac_generation() != dac_generation_) {
    dac_generation_ = vga.dac_generation();
    // Rewriting a colour with its old value changes nothing on the screen.
    if (std::memcmp(dac_.data(), vga.dac().data(), dac_.size()) != 0) {
      std::memcpy(dac_.data(), vga.dac().data(), dac_.size());
      changed = true;
    }
  }
  const std::span<const uint8_t> now = machine.memory().Span(pc::kVideoSegment, 0, kScreenPixels);
  if (std::memcmp(pixels_.data(), now.data(), kScreenPixels) != 0) {
    std::memcpy(pixels_.data(), now.data(), kScreenPixels);
    changed = true;
  }
  return changed;
}

}  // namespace host
