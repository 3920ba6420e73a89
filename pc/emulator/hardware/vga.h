// The VGA as the program reaches it: video memory at A000h (part of the PC's memory), the
// 256-entry DAC behind ports 3C7h-3C9h, input status register 1 at 3DAh, and the current mode.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "pc/emulator/hardware/clock.h"
#include "pc/emulator/hardware/port_bus.h"
#include "pc/services.h"

namespace pc {

using Palette = std::array<uint8_t, 768>;  // red, green, blue of colours 0..255, 6 bits each

// The VGA BIOS's default 256-colour palette, loaded with mode 13h.
const Palette& DefaultPalette();

// A six-bit DAC component as eight bits: its top bits repeated below, so 3Fh becomes FFh.
constexpr uint8_t DacComponentTo8Bit(uint8_t v) {
  const uint8_t six = v & 0x3F;
  return static_cast<uint8_t>((six << 2) | (six >> 4));
}

// The 256 colours of a DAC as 8-bit red, green, blue and an opaque alpha.
using Rgba8 = std::array<uint8_t, 4>;
constexpr std::array<Rgba8, 256> DacRgba(std::span<const uint8_t, 768> dac) {
  std::array<Rgba8, 256> colours{};
  for (size_t i = 0; i < 256; ++i) {
    colours[i] = {DacComponentTo8Bit(dac[i * 3]), DacComponentTo8Bit(dac[i * 3 + 1]),
                  DacComponentTo8Bit(dac[i * 3 + 2]), 0xFF};
  }
  return colours;
}

class Vga {
 public:
  static constexpr uint16_t kDacReadIndex = ports::kDacReadIndex;
  static constexpr uint16_t kDacWriteIndex = ports::kDacWriteIndex;
  static constexpr uint16_t kDacData = ports::kDacData;
  static constexpr uint16_t kInputStatus1 = ports::kInputStatus1;
  static constexpr uint8_t kRetraceBit = ports::kRetraceBit;
  static constexpr uint8_t kDisplayDisabledBit = 0x01;

  // 70 Hz refresh: 449 lines a frame, of which 400 are shown; the vertical retrace bit is set
  // while the other 49 are scanned.
  static constexpr uint64_t kFramesPerSecond = 70;
  static constexpr uint64_t kFrameNs = 1'000'000'000ull / kFramesPerSecond;
  static constexpr uint64_t kRetraceNs = kFrameNs * 49 / 449;

  explicit Vga(Clock& clock) : clock_(clock) {}

  uint8_t Read(uint16_t port);
  void Write(uint16_t port, uint8_t value);

  // Puts the device's ports on `bus`, until the device goes; the device stays where it is
  // meanwhile.
  void Connect(PortBus& bus);

  const Palette& dac() const { return dac_; }
  void SetDacEntry(uint8_t index, uint8_t r, uint8_t g, uint8_t b);
  void LoadDefaultPalette() { dac_ = DefaultPalette(); }

  uint8_t mode() const { return mode_; }
  void set_mode(uint8_t mode) { mode_ = mode; }

  // Counts changes to the DAC, so a display knows when to present again.
  uint64_t dac_generation() const { return dac_generation_; }

 private:
  Clock& clock_;
  Palette dac_{};
  uint8_t write_index_ = 0;
  uint8_t read_index_ = 0;
  int write_component_ = 0;
  int read_component_ = 0;
  bool reading_ = false;  // the last index written was the read index
  uint8_t mode_ = 0x03;
  uint64_t dac_generation_ = 0;
  std::vector<PortBus::Claim> claims_;
};

}  // namespace pc
