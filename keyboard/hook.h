// The keyboard hook: an INT 9 handler that records every byte from the keyboard controller in
// a caller's key table, and the install and remove operations that put it in and take it out.
//
// Key table: 16-bit entries, of which the handler writes only the low bytes of 0-255:
//   0        direction code 0-8 of the four arrow keys
//   1-127    1 while the key with that scan code is down, else 0
//   128      number of queued bytes, 0-127
//   129-255  the queued bytes, oldest first
#pragma once

#include <array>
#include <cstdint>

#include "pc/memory.h"

namespace pc {
class Machine;
}

namespace keyboard {

inline constexpr int kEntryDirection = 0;
inline constexpr int kEntryEsc = 1;
inline constexpr int kEntryUp = 72;
inline constexpr int kEntryLeft = 75;
inline constexpr int kEntryRight = 77;
inline constexpr int kEntryDown = 80;
inline constexpr int kEntryQueueCount = 128;
inline constexpr int kQueueCapacity = 127;
inline constexpr int kTableEntries = 257;  // 0-256; the handler never writes entry 256

// Index: Left 1 + Up 2 + Right 4 + Down 8. Codes: 1 down, 2 down-right, 3 right, 4 up-right,
// 5 up, 6 up-left, 7 left, 8 down-left, 0 none; opposite keys cancel.
inline constexpr std::array<uint8_t, 16> kDirectionTable = {0, 7, 5, 6, 3, 0, 4, 5,
                                                            1, 8, 0, 7, 2, 1, 3, 0};

class Hook {
 public:
  // `handler_address` is where KeyboardInterrupt lies in the program's code.
  Hook(pc::Machine& machine, pc::FarAddress handler_address);
  ~Hook();
  Hook(const Hook&) = delete;
  Hook& operator=(const Hook&) = delete;

  void KeyboardInstall(uint16_t table_segment, uint16_t table_offset);
  void KeyboardRemove();
  // The interrupt handler, entered through INT 9 on IRQ1.
  void KeyboardInterrupt();

  bool installed() const { return installed_ != 0; }
  pc::FarAddress saved_vector() const { return saved_vector_; }
  pc::FarAddress table_address() const { return table_; }

 private:
  uint8_t Entry(int n) const;
  void SetEntry(int n, uint8_t low_byte);

  pc::Machine& machine_;
  pc::FarAddress handler_;
  uint8_t installed_ = 0;
  pc::FarAddress saved_vector_{};
  pc::FarAddress table_{};
};

}  // namespace keyboard
