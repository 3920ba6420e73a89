// The error report and the termination sequence that follows it, or Esc.
#include <cstdio>

#include "pc/machine.h"
#include "pc/services.h"
#include "runtime/runtime.h"

namespace runtime {
namespace {

using pc::DosFunction;
using pc::Registers;
using pc::VideoFunction;

constexpr char kModuleName[] = "TILEDEMO";
// The pause before the key of the error prompt: 200 x 1000 passes of an empty loop, at about a
// microsecond a pass.
constexpr uint64_t kPromptPausePasses = 200 * 1000;
constexpr uint64_t kLoopPassNs = 1000;

}  // namespace

int Runtime::ReportAndTerminate(const FatalError& error) {
  char address[16];
  std::snprintf(address, sizeof address, "%04X:%04X", error.where().segment, error.where().offset);
  WriteText("\r\n");
  WriteText(ErrorMessage(error.error()));
  WriteText(" in module ");
  WriteText(kModuleName);
  WriteText(" at address ");
  WriteText(address);
  WriteText("\r\n");
  return RunTermination(true);
}

int Runtime::Terminate() { return RunTermination(false); }

int Runtime::RunTermination(bool after_error) {
  CloseAll();
  if (!started_) return after_error ? 1 : 0;       // nothing was taken over
  SetVector(pc::vectors::kKeyboard, saved_.int9);  // the BIOS has the keyboard again

  if (after_error && !redirected_) {
    WriteText("\r\nHit any key to return to system");
    machine_.Busy(kPromptPausePasses * kLoopPassNs);
    Registers regs = Registers::Call(DosFunction::kFlushAndInput, pc::kInputNoEcho);
    DosCall(regs);
    WriteText("\r\n");
  }

  if (mode_switched_) RestoreVideoMode();
  RestoreVectors();

  // A failure ends with exit code 1 so that whoever ran the program can tell it from Esc.
  const int exit_code = after_error ? 1 : 0;
  Registers regs = Registers::Call(DosFunction::kTerminate, exit_code);
  DosCall(regs);
  return exit_code;
}

void Runtime::RestoreVideoMode() {
  // 43 rows are the 8x8 font on 350 scan lines, 50 rows on 400: the scan lines are chosen
  // before the mode is set, the font after.
  const bool tall = startup_rows_ == 43 || startup_rows_ == 50;
  Registers regs;
  if (tall) {
    regs = Registers::Call(VideoFunction::kAlternateSelect,
                           startup_rows_ == 43 ? pc::ScanLines::k350 : pc::ScanLines::k400);
    regs.set_bl(static_cast<uint8_t>(pc::AlternateSelect::kScanLines));
    VideoCall(regs);
  }
  regs = Registers::Call(VideoFunction::kSetMode, startup_mode_);
  VideoCall(regs);
  if (tall) {
    regs =
        Registers::Call(VideoFunction::kCharacterGenerator, pc::CharacterGenerator::kLoad8x8Rows);
    regs.bx = 0;  // character block 0
    VideoCall(regs);
  }
}

void Runtime::RestoreVectors() {
  // The timer stays masked while INT 1Ch and the copies of INT 9 and INT 8 go back.
  const uint8_t mask = machine_.In(pc::ports::kPicMask);
  machine_.Out(pc::ports::kPicMask, mask | pc::ports::kTimerMaskBit);
  SetVector(pc::vectors::kUserTimer, saved_.int1c);
  SetVector(pc::vectors::kUserKeyboardCopy, saved_.intef);
  SetVector(pc::vectors::kUserTimerCopy, saved_.intf0);
  machine_.Out(pc::ports::kPicMask, mask);
  Registers regs = Registers::Call(DosFunction::kBreakCheck, pc::BreakCheck::kSet);
  regs.set_dl(startup_break_);
  DosCall(regs);
  SetVector(pc::vectors::kDivideError, saved_.int0);
  SetVector(pc::vectors::kOverflow, saved_.int4);
  SetVector(pc::vectors::kCriticalError, saved_.int24);
}

}  // namespace runtime
