// Byte delivery of the keyboard controller.
#include "pc/emulator/hardware/keyboard_controller.h"

#include "pc/emulator/hardware/pic.h"

namespace pc {

void KeyboardController::Service(Pic& pic) {
  if (!output_read_ || pending_.empty()) return;
  output_ = pending_.front();
  pending_.pop_front();
  output_full_ = true;
  output_read_ = false;
  pic.Raise(kIrq);
}

uint8_t KeyboardController::Read(uint16_t port) {
  switch (port) {
    case kDataPort:
      output_full_ = false;
      output_read_ = true;
      return output_;
    case kControlPortB:
      return port_b_;
    case kStatusPort:
      // bit 0: output buffer full; bit 2: system flag (self-test passed); bit 4: not inhibited
      return static_cast<uint8_t>((output_full_ ? 0x01 : 0x00) | 0x14);
    default:
      return 0xFF;
  }
}

void KeyboardController::Write(uint16_t port, uint8_t value) {
  if (port == kControlPortB) port_b_ = value;
  // Commands to the controller and the keyboard (ports 64h and 60h) are accepted and ignored:
  // the emulated keyboard has no lights or rates to set.
}

void KeyboardController::Connect(PortBus& bus) {
  auto read = [this](uint16_t port) { return Read(port); };
  auto write = [this](uint16_t port, uint8_t value) { Write(port, value); };
  claims_.push_back(bus.Install(kDataPort, 1, read, write));
  claims_.push_back(bus.Install(kControlPortB, 1, read, write));
  claims_.push_back(bus.Install(kStatusPort, 1, read, write));
}

}  // namespace pc
