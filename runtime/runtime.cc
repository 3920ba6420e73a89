// The runtime's place in the program's memory block, its interrupt handlers' addresses, and
// the DOS calls and console output the rest of the runtime is built on.
#include "runtime/runtime.h"

#include "pc/machine.h"
#include "pc/services.h"

namespace runtime {

using pc::DosFunction;
using pc::FarAddress;
using pc::Registers;

Runtime::Runtime(pc::Machine& machine) : machine_(machine) {
  // The PSP names the block; 51h rather than 62h, as it is there from DOS 2.0.
  Registers regs = Registers::Call(DosFunction::kGetPsp);
  DosCall(regs);
  psp_ = regs.bx;

  machine_.RegisterRoutine({runtime_code_segment(), kCriticalHandler},
                           [this](Registers& r) { CriticalErrorHandler(r); });
  machine_.RegisterRoutine({runtime_code_segment(), kDivideHandler}, [this](Registers&) {
    throw FatalError(kDivisionByZero, {runtime_code_segment(), kDivideHandler});
  });
  machine_.RegisterRoutine({runtime_code_segment(), kOverflowHandler}, [this](Registers&) {
    throw FatalError(kOverflow, {runtime_code_segment(), kOverflowHandler});
  });
}

Runtime::~Runtime() {
  machine_.UnregisterRoutine({runtime_code_segment(), kCriticalHandler});
  machine_.UnregisterRoutine({runtime_code_segment(), kDivideHandler});
  machine_.UnregisterRoutine({runtime_code_segment(), kOverflowHandler});
}

uint16_t Runtime::module_code_segment() const {
  return static_cast<uint16_t>(psp_ + kModuleCodeParagraph);
}
uint16_t Runtime::runtime_code_segment() const {
  return static_cast<uint16_t>(psp_ + kRuntimeCodeParagraph);
}
uint16_t Runtime::data_segment() const { return static_cast<uint16_t>(psp_ + kDataParagraph); }

void Runtime::DosCall(Registers& regs) { machine_.Interrupt(pc::vectors::kDos, regs); }
void Runtime::VideoCall(Registers& regs) { machine_.Interrupt(pc::vectors::kVideo, regs); }

void Runtime::WriteText(std::string_view text) {
  for (char c : text) {
    Registers regs = Registers::Call(DosFunction::kDirectConsoleIo);
    regs.set_dl(static_cast<uint8_t>(c));
    DosCall(regs);
  }
}

FarAddress Runtime::GetVector(uint8_t n) {
  Registers regs = Registers::Call(DosFunction::kGetVector, n);
  DosCall(regs);
  return FarAddress{regs.es, regs.bx};
}

void Runtime::SetVector(uint8_t n, FarAddress to) {
  Registers regs = Registers::Call(DosFunction::kSetVector, n);
  regs.ds = to.segment;
  regs.dx = to.offset;
  DosCall(regs);
}

}  // namespace runtime
