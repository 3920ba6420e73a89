// The VGA palette (DAC) and the vertical retrace wait, through the adapter's I/O ports.
#include "gfx/graphics.h"

namespace gfx {
namespace {

// VGA DAC: writing an index to 3C7h (for reads) or 3C8h (for writes) selects a colour; each
// access of 3C9h then passes one component, red, green, blue.
constexpr uint16_t kDacReadIndex = 0x3C7;
constexpr uint16_t kDacWriteIndex = 0x3C8;
constexpr uint16_t kDacData = 0x3C9;
// Input status register 1: bit 3 is set while the vertical retrace is in progress.
constexpr uint16_t kInputStatus = 0x3DA;
constexpr uint8_t kRetrace = 0x08;

constexpr int kColours = 256;

}  // namespace

void Graphics::SetColour(uint16_t red, uint16_t green, uint16_t blue, uint16_t index) {
  machine_.Out(kDacWriteIndex, static_cast<uint8_t>(index));
  machine_.Out(kDacData, static_cast<uint8_t>(red));
  machine_.Out(kDacData, static_cast<uint8_t>(green));
  machine_.Out(kDacData, static_cast<uint8_t>(blue));
}

// Both whole-palette operations select every colour afresh instead of trusting the DAC's own
// advance after three components, so a DAC left mid-colour by someone else does no harm.
void Graphics::GetPalette(uint16_t segment, uint16_t offset) {
  for (int n = 0; n < kColours; ++n) {
    machine_.Out(kDacReadIndex, static_cast<uint8_t>(n));
    for (int c = 1; c <= 3; ++c) {
      memory_.Write8(segment, static_cast<uint16_t>(offset + n * 4 + c), machine_.In(kDacData));
    }
  }
}

void Graphics::SetPalette(uint16_t segment, uint16_t offset) {
  for (int n = 0; n < kColours; ++n) {
    machine_.Out(kDacWriteIndex, static_cast<uint8_t>(n));
    for (int c = 1; c <= 3; ++c) {
      machine_.Out(kDacData, memory_.Read8(segment, static_cast<uint16_t>(offset + n * 4 + c)));
    }
  }
}

void Graphics::WaitRetrace() {
  while ((machine_.In(kInputStatus) & kRetrace) == 0) {
  }
}

}  // namespace gfx
