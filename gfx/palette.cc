// The VGA palette (DAC) and the vertical retrace wait, through the adapter's I/O ports.
#include "gfx/graphics.h"
#include "pc/services.h"

namespace gfx {
namespace {

using pc::ports::kDacData;
using pc::ports::kDacReadIndex;
using pc::ports::kDacWriteIndex;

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
  while ((machine_.In(pc::ports::kInputStatus1) & pc::ports::kRetraceBit) == 0) {
  }
}

}  // namespace gfx
