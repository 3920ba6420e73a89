// The keyboard controller as a program sees it: port 60h holds one received byte at a time and
// each byte raises IRQ1 once; port 64h is the status register; port 61h is system control
// port B, through which a handler acknowledges the keyboard.
#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "pc/emulator/hardware/port_bus.h"
#include "pc/services.h"

namespace pc {

class Pic;

class KeyboardController {
 public:
  static constexpr uint16_t kDataPort = ports::kKeyboardData;
  static constexpr uint16_t kControlPortB = ports::kSystemControlB;
  static constexpr uint16_t kStatusPort = ports::kKeyboardStatus;
  static constexpr int kIrq = 1;

  // Bytes the keyboard sends, in order; they wait in the keyboard until the controller can take
  // them.
  void Send(std::span<const uint8_t> bytes) {
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
  }
  void Send(uint8_t byte) { pending_.push_back(byte); }
  bool HasPending() const { return !pending_.empty() || output_full_; }

  // Moves the next byte into the output buffer once the last one has been read, and raises IRQ1
  // for it: one interrupt a byte.
  void Service(Pic& pic);

  uint8_t Read(uint16_t port);
  void Write(uint16_t port, uint8_t value);

  // Puts the device's ports on `bus`, until the device goes; the device stays where it is
  // meanwhile.
  void Connect(PortBus& bus);

  uint8_t port_b() const { return port_b_; }

 private:
  std::deque<uint8_t> pending_;
  uint8_t output_ = 0;
  bool output_full_ = false;
  bool output_read_ = true;  // the byte in the output buffer has been read by the CPU
  uint8_t port_b_ = 0x30;
  std::vector<PortBus::Claim> claims_;
};

}  // namespace pc
