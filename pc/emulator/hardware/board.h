// The board of the emulated PC: its memory, the interrupt vectors and the routines they reach,
// the CPU's interrupt flag, and the port bus its devices sit on. The BIOS and DOS see the PC
// through this and through a ServiceContext, never the whole machine.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "pc/emulator/hardware/port_bus.h"
#include "pc/machine.h"
#include "pc/memory.h"
#include "pc/registers.h"

namespace pc {

class Board {
 public:
  Board() = default;
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  Memory& memory() { return memory_; }
  const Memory& memory() const { return memory_; }
  PortBus& ports() { return ports_; }

  uint8_t In(uint16_t port) const { return ports_.In(port); }
  void Out(uint16_t port, uint8_t value) const { ports_.Out(port, value); }

  bool interrupt_flag() const { return interrupt_flag_; }
  void Cli() { interrupt_flag_ = false; }
  void Sti() { interrupt_flag_ = true; }

  // Interrupt vectors live in the first KiB of memory, offset word first, then segment word.
  FarAddress GetVector(uint8_t n) const;
  void SetVector(uint8_t n, FarAddress target);

  // Code at a far address. Raising an interrupt whose vector points there calls the routine
  // with the interrupt flag clear; its return restores the flag, as IRET does.
  void RegisterRoutine(FarAddress where, Routine routine);
  void UnregisterRoutine(FarAddress where);
  void Interrupt(uint8_t n, Registers& regs);
  void Interrupt(uint8_t n) {
    Registers regs;
    Interrupt(n, regs);
  }

 private:
  Memory memory_;
  PortBus ports_;
  std::unordered_map<uint32_t, Routine> routines_;  // by linear address
  bool interrupt_flag_ = true;
};

// What a BIOS or DOS service asks of the machine it runs in, beyond the board: to wait at an
// interrupt point, whether a key can still come, the host's request to stop, and the end of
// the program.
class ServiceContext {
 public:
  // An interrupt point inside a service that waits: the host runs and hardware interrupts are
  // delivered.
  virtual void WaitPoint() = 0;
  // An interrupt point inside a service that is busy with the host (a long file read): the
  // host runs, to take its own events, and may ask the program to stop; hardware interrupts
  // wait for the service to end.
  virtual void BusyPoint() = 0;
  // Whether a key may still arrive; a service waiting for one gives up when none can.
  virtual bool MoreInputPossible() const = 0;
  // Throws StopRequest, once, when the host asked the program to stop.
  virtual void CheckStop() = 0;
  virtual bool terminated() const = 0;
  virtual void Terminate(int exit_code) = 0;

 protected:
  ~ServiceContext() = default;
};

}  // namespace pc
