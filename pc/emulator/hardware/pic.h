// The master 8259A interrupt controller: request, in-service and mask registers, the
// initialisation sequence, non-specific end of interrupt, and the IRR/ISR read-back of OCW3.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "pc/emulator/hardware/port_bus.h"
#include "pc/services.h"

namespace pc {

class Pic {
 public:
  static constexpr uint16_t kCommandPort = ports::kPicCommand;
  static constexpr uint16_t kDataPort = ports::kPicMask;
  static constexpr uint8_t kNonSpecificEoi = ports::kNonSpecificEoi;

  void Raise(int irq) { irr_ |= static_cast<uint8_t>(1u << irq); }
  // The interrupt number of the highest-priority request that is unmasked and not held back by
  // one in service of equal or higher priority; the request moves to in-service.
  std::optional<uint8_t> Acknowledge();

  void Write(uint16_t port, uint8_t value);
  uint8_t Read(uint16_t port) const;

  // Puts the device's ports on `bus`, until the device goes; the device stays where it is
  // meanwhile.
  void Connect(PortBus& bus);

  uint8_t mask() const { return imr_; }
  uint8_t in_service() const { return isr_; }

 private:
  uint8_t irr_ = 0;
  uint8_t isr_ = 0;
  uint8_t imr_ = 0xB8;  // as the BIOS leaves it: timer, keyboard, cascade and disk unmasked
  uint8_t vector_base_ = 0x08;
  bool read_isr_ = false;
  int init_words_left_ = 0;  // ICW2..ICW4 still expected on the data port
  bool expect_icw4_ = false;
  bool single_ = false;
  std::vector<PortBus::Claim> claims_;
};

}  // namespace pc
