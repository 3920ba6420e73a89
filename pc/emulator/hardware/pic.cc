// The 8259A's priority resolution and command decoding.
#include "pc/emulator/hardware/pic.h"

namespace pc {

// Scans from IRQ 0, the highest priority, and moves the first deliverable request from irr_ to
// isr_. At each level the in-service test comes first, so a handler is interrupted only by a
// higher priority until Write receives its end of interrupt. A masked request stays in irr_ and
// can be delivered once unmasked.
std::optional<uint8_t> Pic::Acknowledge() {
  for (int irq = 0; irq < 8; ++irq) {
    const uint8_t bit = static_cast<uint8_t>(1u << irq);
    if (isr_ & bit) return std::nullopt;  // equal or higher priority still in service
    if ((irr_ & bit) && !(imr_ & bit)) {
      irr_ &= static_cast<uint8_t>(~bit);
      isr_ |= bit;
      return static_cast<uint8_t>(vector_base_ + irq);
    }
  }
  return std::nullopt;
}

void Pic::Write(uint16_t port, uint8_t value) {
  if (port == kCommandPort) {
    if (value & 0x10) {  // ICW1
      imr_ = 0;
      isr_ = 0;
      irr_ = 0;
      single_ = value & 0x02;
      expect_icw4_ = value & 0x01;
      // Counts the words due on the data port: 11h announces three, 13h two.
      init_words_left_ = 1 + (single_ ? 0 : 1) + (expect_icw4_ ? 1 : 0);
      return;
    }
    if ((value & 0x18) == 0x08) {  // OCW3
      if (value & 0x02) read_isr_ = value & 0x01;
      return;
    }
    // OCW2: only the end-of-interrupt commands matter here.
    const uint8_t command = value & 0xE0;
    // The lowest bit set is the highest priority in service, so the innermost handler is the one
    // ended.
    if (command == 0x20 || command == 0xA0) {  // non-specific EOI (with or without rotation)
      for (int irq = 0; irq < 8; ++irq) {
        const uint8_t bit = static_cast<uint8_t>(1u << irq);
        if (isr_ & bit) {
          isr_ &= static_cast<uint8_t>(~bit);
          break;
        }
      }
    } else if (command == 0x60 || command == 0xE0) {  // specific EOI
      isr_ &= static_cast<uint8_t>(~(1u << (value & 7)));
    }
    return;
  }
  if (init_words_left_ > 0) {
    const int total = 1 + (single_ ? 0 : 1) + (expect_icw4_ ? 1 : 0);
    // Only the first word sets the base, and its low three bits give way to the IRQ number: base
    // 08h makes IRQ 1 interrupt 09h. Later words are counted and dropped.
    if (init_words_left_ == total) vector_base_ = value & 0xF8;  // ICW2
    --init_words_left_;
    return;
  }
  imr_ = value;  // OCW1
}

uint8_t Pic::Read(uint16_t port) const {
  if (port == kDataPort) return imr_;
  return read_isr_ ? isr_ : irr_;
}

void Pic::Connect(PortBus& bus) {
  static_assert(kDataPort == kCommandPort + 1);
  claims_.push_back(bus.Install(
      kCommandPort, 2, [this](uint16_t port) { return Read(port); },
      [this](uint16_t port, uint8_t value) { Write(port, value); }));
}

}  // namespace pc
