// The BIOS keyboard: the INT 9 handler that turns scan codes into entries of the BIOS type-ahead
// buffer, and the INT 16h services that read that buffer.
#pragma once

#include <cstdint>
#include <optional>

#include "pc/emulator/hardware/board.h"
#include "pc/registers.h"

namespace pc {

class KeyboardBios {
 public:
  KeyboardBios(Board& board, ServiceContext& context) : board_(board), context_(context) {}
  void Install();

  // INT 9: one byte from port 60h.
  void KeyboardInterrupt();
  // INT 16h.
  void Service(Registers& regs);

  // The type-ahead buffer: scan code in the high byte, character in the low byte.
  std::optional<uint16_t> Peek() const;
  std::optional<uint16_t> Take();
  void Flush();
  // Waits at interrupt points until a key is in the buffer; returns nothing when the machine
  // can deliver no more keys (a headless run with no bytes left).
  std::optional<uint16_t> WaitForKey();

 private:
  void Store(uint16_t entry);

  Board& board_;
  ServiceContext& context_;
  bool extended_ = false;  // the last byte was the E0h prefix
  int pause_bytes_left_ = 0;
};

}  // namespace pc
