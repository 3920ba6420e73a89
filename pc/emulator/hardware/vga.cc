// The DAC's index and component sequencing, the retrace bit, and the default palette.
#include "pc/emulator/hardware/vga.h"

namespace pc {
namespace {

// Each of the nine 24-hue blocks walks the colour wheel blue, magenta, red, yellow, green, cyan
// and back to blue, using five levels from the block's low value to its high value.
constexpr uint8_t kHueLevels[9][5] = {
    {0x00, 0x10, 0x1F, 0x2F, 0x3F}, {0x1F, 0x27, 0x2F, 0x37, 0x3F}, {0x2D, 0x31, 0x36, 0x3A, 0x3F},
    {0x00, 0x07, 0x0E, 0x15, 0x1C}, {0x0E, 0x11, 0x15, 0x18, 0x1C}, {0x14, 0x16, 0x18, 0x1A, 0x1C},
    {0x00, 0x04, 0x08, 0x0C, 0x10}, {0x08, 0x0A, 0x0C, 0x0E, 0x10}, {0x0B, 0x0C, 0x0D, 0x0F, 0x10},
};

// For hue step h (0..23), the level index (0..4) of red, green and blue.
constexpr uint8_t kWheel[24][3] = {
    {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
    {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
    {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4},
};

constexpr uint8_t kEga[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0x2A}, {0x00, 0x2A, 0x00}, {0x00, 0x2A, 0x2A},
    {0x2A, 0x00, 0x00}, {0x2A, 0x00, 0x2A}, {0x2A, 0x15, 0x00}, {0x2A, 0x2A, 0x2A},
    {0x15, 0x15, 0x15}, {0x15, 0x15, 0x3F}, {0x15, 0x3F, 0x15}, {0x15, 0x3F, 0x3F},
    {0x3F, 0x15, 0x15}, {0x3F, 0x15, 0x3F}, {0x3F, 0x3F, 0x15}, {0x3F, 0x3F, 0x3F},
};

constexpr uint8_t kGrey[16] = {0x00, 0x05, 0x08, 0x0B, 0x0E, 0x11, 0x14, 0x18,
                               0x1C, 0x20, 0x24, 0x28, 0x2D, 0x32, 0x38, 0x3F};

Palette MakeDefaultPalette() {
  Palette p{};
  for (int i = 0; i < 16; ++i) {
    for (int c = 0; c < 3; ++c) p[i * 3 + c] = kEga[i][c];
    for (int c = 0; c < 3; ++c) p[(16 + i) * 3 + c] = kGrey[i];
  }
  for (int block = 0; block < 9; ++block) {
    for (int h = 0; h < 24; ++h) {
      const int index = 32 + block * 24 + h;
      for (int c = 0; c < 3; ++c) p[index * 3 + c] = kHueLevels[block][kWheel[h][c]];
    }
  }
  // 248..255 stay black.
  return p;
}

}  // namespace

const Palette& DefaultPalette() {
  static const Palette palette = MakeDefaultPalette();
  return palette;
}

void Vga::SetDacEntry(uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
  dac_[index * 3 + 0] = r & 0x3F;
  dac_[index * 3 + 1] = g & 0x3F;
  dac_[index * 3 + 2] = b & 0x3F;
  ++dac_generation_;
}

uint8_t Vga::Read(uint16_t port) {
  clock_.IoAccess();
  switch (port) {
    case kDacData: {
      const uint8_t v = dac_[read_index_ * 3 + read_component_];
      if (++read_component_ == 3) {
        read_component_ = 0;
        ++read_index_;
      }
      return v;
    }
    case kInputStatus1: {
      const uint64_t in_frame = clock_.Nanoseconds() % kFrameNs;
      const bool retrace = in_frame >= kFrameNs - kRetraceNs;
      // bit 0 follows the blanking, which includes the retrace
      return retrace ? (kRetraceBit | kDisplayDisabledBit) : 0;
    }
    case kDacWriteIndex:
      return write_index_;
    case kDacReadIndex:
      return reading_ ? 0x03 : 0x00;  // DAC state: 11b after a read index, 00b after a write index
    default:
      return 0xFF;
  }
}

void Vga::Write(uint16_t port, uint8_t value) {
  clock_.IoAccess();
  switch (port) {
    case kDacReadIndex:
      read_index_ = value;
      read_component_ = 0;
      reading_ = true;
      break;
    case kDacWriteIndex:
      write_index_ = value;
      write_component_ = 0;
      reading_ = false;
      break;
    case kDacData:
      dac_[write_index_ * 3 + write_component_] = value & 0x3F;  // the DAC keeps six bits
      ++dac_generation_;
      if (++write_component_ == 3) {
        write_component_ = 0;
        ++write_index_;
      }
      break;
    default:
      break;
  }
}

void Vga::Connect(PortBus& bus) {
  auto read = [this](uint16_t port) { return Read(port); };
  auto write = [this](uint16_t port, uint8_t value) { Write(port, value); };
  // The DAC's read index, write index and data ports lie side by side.
  static_assert(kDacWriteIndex == kDacReadIndex + 1 && kDacData == kDacReadIndex + 2);
  claims_.push_back(bus.Install(kDacReadIndex, 3, read, write));
  claims_.push_back(bus.Install(kInputStatus1, 1, read, write));
}

}  // namespace pc
