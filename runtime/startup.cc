// The start-up phase: the DOS version, the memory block grown to all free memory, the vectors
// taken over, the video mode and text rows of start-up, redirection and Ctrl+Break checking.
#include <algorithm>

#include "pc/machine.h"
#include "pc/services.h"
#include "runtime/runtime.h"

namespace runtime {

using pc::DosFunction;
using pc::Registers;

std::optional<int> Runtime::Start() {
  Registers regs = Registers::Call(DosFunction::kVersion);
  DosCall(regs);
  dos_major_ = regs.al();
  dos_minor_ = regs.ah();
  if (dos_major_ < 2) return EndAtStartup("");  // DOS 1 cannot even print the message
  if (dos_major_ == 2 && dos_minor_ < 10) return EndAtStartup("Requires DOS 2.10 or later");

  // The arrays go after the block DOS loaded the program into; grow the block to all free
  // memory: ask for everything, then take what DOS offers.
  const uint16_t loaded_end = machine_.memory().Read16(psp_, pc::psp::kMemoryTop);
  regs = Registers::Call(DosFunction::kResizeBlock);
  regs.es = psp_;
  regs.bx = 0xFFFF;
  DosCall(regs);
  uint16_t block = 0xFFFF;
  if (regs.carry && regs.ax == pc::kErrorNotEnoughMemory) {
    const uint16_t offered = regs.bx;
    block = offered;
    regs = Registers::Call(DosFunction::kResizeBlock);
    regs.es = psp_;
    regs.bx = offered;
    DosCall(regs);
  }
  if (regs.carry) {
    return EndAtStartup(regs.ax == pc::kErrorArenaTrashed ? "DOS memory-arena error"
                                                          : "Far heap corrupt");
  }
  heap_next_ = loaded_end;
  heap_end_ =
      static_cast<uint16_t>(std::min<uint32_t>(uint32_t{psp_} + block, pc::kConventionalTop));

  TakeOverVectors();

  regs = Registers::Call(pc::VideoFunction::kGetMode);
  VideoCall(regs);
  startup_mode_ = regs.al() & ~pc::kModeKeepScreen;
  startup_rows_ = static_cast<uint8_t>(
      machine_.memory().Read8(pc::bios_data::kSegment, pc::bios_data::kRowsMinusOne) + 1);

  // Redirected: a handle that is not a character device, or a device other than the console.
  redirected_ = false;
  for (uint16_t handle : {0, 1}) {
    regs = Registers::Call(DosFunction::kIoctl, pc::Ioctl::kDeviceInformation);
    regs.bx = handle;
    DosCall(regs);
    const uint16_t console_bit =
        handle == 0 ? pc::device_info::kConsoleInput : pc::device_info::kConsoleOutput;
    if (regs.carry || !(regs.dx & pc::device_info::kCharacterDevice) || !(regs.dx & console_bit))
      redirected_ = true;
  }

  regs = Registers::Call(DosFunction::kBreakCheck, pc::BreakCheck::kGet);
  DosCall(regs);
  startup_break_ = regs.dl() & 1;
  regs = Registers::Call(DosFunction::kBreakCheck, pc::BreakCheck::kSet);
  regs.set_dl(0);
  DosCall(regs);

  started_ = true;
  return std::nullopt;
}

int Runtime::EndAtStartup(std::string_view message) {
  if (!message.empty()) {
    WriteText("\r\n");
    WriteText(message);
    WriteText("\r\n");
  }
  // Like a failure later on, a check that ends the program is not a success. DOS 1 has no
  // function 4Ch and no exit codes; the PC this runs on answers 4Ch whatever version it reports,
  // which is how the code reaches whoever ran the program.
  constexpr int kExitCode = 1;
  Registers regs = Registers::Call(DosFunction::kTerminate, kExitCode);
  DosCall(regs);
  return kExitCode;
}

void Runtime::TakeOverVectors() {
  saved_.int0 = GetVector(pc::vectors::kDivideError);
  saved_.int4 = GetVector(pc::vectors::kOverflow);
  saved_.int24 = GetVector(pc::vectors::kCriticalError);
  SetVector(pc::vectors::kDivideError, {runtime_code_segment(), kDivideHandler});
  SetVector(pc::vectors::kOverflow, {runtime_code_segment(), kOverflowHandler});
  SetVector(pc::vectors::kCriticalError, {runtime_code_segment(), kCriticalHandler});
  saved_.intef = GetVector(pc::vectors::kUserKeyboardCopy);
  saved_.intf0 = GetVector(pc::vectors::kUserTimerCopy);
  saved_.int9 = GetVector(pc::vectors::kKeyboard);
  SetVector(pc::vectors::kUserKeyboardCopy, saved_.int9);
  SetVector(pc::vectors::kUserTimerCopy, GetVector(pc::vectors::kTimer));
  saved_.int1c = GetVector(pc::vectors::kUserTimer);
}

}  // namespace runtime
