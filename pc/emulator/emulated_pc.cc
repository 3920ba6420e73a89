// Start-up state of the emulated PC, interrupt dispatch and the port bus.
#include "pc/emulator/emulated_pc.h"

#include <cstdio>

#include "pc/emulator/dos/dos.h"
#include "pc/emulator/bios/keyboard_bios.h"
#include "pc/emulator/hardware/layout.h"
#include "pc/emulator/bios/video_bios.h"
#include "pc/services.h"

namespace pc {

EmulatedPc::EmulatedPc(Config config)
    : config_(std::move(config)),
      clock_(config_.clock ? config_.clock : std::make_shared<SteppedClock>()),
      vga_(*clock_) {
  if (!config_.standard_output) {
    // Unbuffered, so a prompt is on the terminal before the program waits for its key.
    config_.standard_output = [](uint8_t c) {
      std::fputc(c, stdout);
      std::fflush(stdout);
    };
  }
  RegisterRoutine(layout::kBiosIret, [](Registers&) {});
  for (int n = 0; n < 256; ++n) SetVector(static_cast<uint8_t>(n), layout::kBiosIret);
  RegisterRoutine(layout::kBiosTimer,
                  [this](Registers&) { Out(Pic::kCommandPort, Pic::kNonSpecificEoi); });
  SetVector(vectors::kTimer, layout::kBiosTimer);
  video_bios_ = std::make_unique<VideoBios>(*this);
  keyboard_bios_ = std::make_unique<KeyboardBios>(*this);
  dos_ = std::make_unique<Dos>(*this);
  video_bios_->Install();
  keyboard_bios_->Install();
  dos_->Install();
}

EmulatedPc::~EmulatedPc() = default;

FarAddress EmulatedPc::GetVector(uint8_t n) const {
  return FarAddress::FromPacked(
      static_cast<uint32_t>(memory_.Read16(0, static_cast<uint16_t>(n * 4 + 2))) << 16 |
      memory_.Read16(0, static_cast<uint16_t>(n * 4)));
}

void EmulatedPc::SetVector(uint8_t n, FarAddress target) {
  memory_.Write16(0, static_cast<uint16_t>(n * 4), target.offset);
  memory_.Write16(0, static_cast<uint16_t>(n * 4 + 2), target.segment);
}

void EmulatedPc::RegisterRoutine(FarAddress where, Routine routine) {
  routines_[where.Linear()] = std::move(routine);
}

void EmulatedPc::UnregisterRoutine(FarAddress where) { routines_.erase(where.Linear()); }

void EmulatedPc::Interrupt(uint8_t n, Registers& regs) {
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

uint8_t EmulatedPc::In(uint16_t port) {
  switch (port) {
    case Pic::kCommandPort:
    case Pic::kDataPort:
      return pic_.Read(port);
    case KeyboardController::kDataPort:
    case KeyboardController::kControlPortB:
    case KeyboardController::kStatusPort:
      return keyboard_.Read(port);
    case Vga::kDacReadIndex:
    case Vga::kDacWriteIndex:
    case Vga::kDacData:
    case Vga::kInputStatus1:
      return config_.has_vga ? vga_.Read(port) : 0xFF;
    default:
      return 0xFF;  // nothing answers: the bus floats high
  }
}

void EmulatedPc::Out(uint16_t port, uint8_t value) {
  switch (port) {
    case Pic::kCommandPort:
    case Pic::kDataPort:
      pic_.Write(port, value);
      break;
    case KeyboardController::kDataPort:
    case KeyboardController::kControlPortB:
    case KeyboardController::kStatusPort:
      keyboard_.Write(port, value);
      break;
    case Vga::kDacReadIndex:
    case Vga::kDacWriteIndex:
    case Vga::kDacData:
    case Vga::kInputStatus1:
      if (config_.has_vga) vga_.Write(port, value);
      break;
    default:
      break;
  }
}

void EmulatedPc::Poll(PollPoint point) {
  if (host_) host_->OnPoll(*this, point);
  if (point == PollPoint::kProgram) CheckStop();
  DeliverInterrupts();
}

void EmulatedPc::CheckStop() {
  if (!stop_requested() || stop_thrown_) return;
  stop_thrown_ = true;
  throw StopRequest{};
}

void EmulatedPc::DeliverInterrupts() {
  for (;;) {
    keyboard_.Service(pic_);
    if (!interrupt_flag_) return;
    const std::optional<uint8_t> vector = pic_.Acknowledge();
    if (!vector) return;
    Interrupt(*vector);
  }
}

}  // namespace pc
