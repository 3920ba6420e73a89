// Interrupt vectors and the dispatch of interrupts to the routines they point at.
#include "pc/emulator/hardware/board.h"

#include <utility>

namespace pc {

FarAddress Board::GetVector(uint8_t n) const {
  return FarAddress::FromPacked(
      static_cast<uint32_t>(memory_.Read16(0, static_cast<uint16_t>(n * 4 + 2))) << 16 |
      memory_.Read16(0, static_cast<uint16_t>(n * 4)));
}

void Board::SetVector(uint8_t n, FarAddress target) {
  memory_.Write16(0, static_cast<uint16_t>(n * 4), target.offset);
  memory_.Write16(0, static_cast<uint16_t>(n * 4 + 2), target.segment);
}

void Board::RegisterRoutine(FarAddress where, Routine routine) {
  routines_[where.Linear()] = std::move(routine);
}

void Board::UnregisterRoutine(FarAddress where) { routines_.erase(where.Linear()); }

void Board::Interrupt(uint8_t n, Registers& regs) {
  const auto it = routines_.find(GetVector(n).Linear());
  if (it == routines_.end()) return;  // no code there: treated as an IRET
  // IRET restores the flag, also when a routine ends the program by throwing.
  struct FlagRestore {
    bool& flag;
    bool saved;
    ~FlagRestore() { flag = saved; }
  } restore{interrupt_flag_, interrupt_flag_};
  interrupt_flag_ = false;
  // A copy, so a routine may re-register its own address while it runs.
  Routine routine = it->second;
  routine(regs);
}

}  // namespace pc
