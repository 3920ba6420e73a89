// The PC as a program running on it sees it: its memory, the I/O ports, the CPU's interrupt
// flag, software interrupts (INT n) into the BIOS and DOS, code of its own placed at far
// addresses, and the points at which hardware interrupts may reach it. Nothing here says how
// the PC is built or what it is attached to.
#pragma once

#include <cstdint>
#include <functional>

#include "pc/memory.h"
#include "pc/registers.h"

namespace pc {

// Code at a far address, entered through an interrupt vector that points there.
using Routine = std::function<void(Registers&)>;

// Thrown at the program's next interrupt point when whoever runs the PC asked the program to
// stop (a signal, say); the program ends through its normal termination.
struct StopRequest {};

class Machine {
 public:
  virtual ~Machine() = default;

  virtual Memory& memory() = 0;
  virtual const Memory& memory() const = 0;

  // IN and OUT on the port bus; a port nothing answers reads FFh.
  virtual uint8_t In(uint16_t port) = 0;
  virtual void Out(uint16_t port, uint8_t value) = 0;

  // The CPU's interrupt flag (CLI / STI).
  virtual bool interrupt_flag() const = 0;
  virtual void Cli() = 0;
  virtual void Sti() = 0;

  // INT n: calls the code the vector in the interrupt table points at, with the interrupt flag
  // clear; the return restores the flag, as IRET does.
  virtual void Interrupt(uint8_t n, Registers& regs) = 0;
  void Interrupt(uint8_t n) {
    Registers regs;
    Interrupt(n, regs);
  }

  // Places the program's own code (an interrupt handler, say) at a far address, and removes it.
  virtual void RegisterRoutine(FarAddress where, Routine routine) = 0;
  virtual void UnregisterRoutine(FarAddress where) = 0;

  // An interrupt point of the program: pending hardware interrupts are delivered here while the
  // interrupt flag is set. Throws StopRequest once when a stop was asked for.
  virtual void Poll() = 0;

  // The CPU kept busy for `ns` nanoseconds by a counted loop of the program's.
  virtual void Busy(uint64_t ns) = 0;
};

}  // namespace pc
