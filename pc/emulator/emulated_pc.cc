// Putting the emulated PC together, and its interrupt points.
#include "pc/emulator/emulated_pc.h"

#include <cstdio>

#include "pc/emulator/bios/keyboard_bios.h"
#include "pc/emulator/bios/video_bios.h"
#include "pc/emulator/dos/dos.h"
#include "pc/emulator/hardware/layout.h"
#include "pc/services.h"

namespace pc {

// Wires the devices to the port bus, gives the BIOS and DOS their services, and runs the interrupt
// points. Poll lets the host act first, then may throw a stop request, then hands pending
// interrupts to the routines their vectors point at.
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
  // Without this end of interrupt the timer request would stay in service and hold back later
  // timer and keyboard interrupts.
  RegisterRoutine(layout::kBiosTimer,
                  [this](Registers&) { Out(Pic::kCommandPort, Pic::kNonSpecificEoi); });
  SetVector(vectors::kTimer, layout::kBiosTimer);
  pic_.Connect(board_.ports());
  keyboard_.Connect(board_.ports());
  if (config_.has_vga) vga_.Connect(board_.ports());
  video_bios_ = std::make_unique<VideoBios>(
      board_, vga_, VideoBios::Settings{config_.has_vga, config_.text_rows});
  // ServiceContext is a private base, so the conversion must happen inside a member; make_unique
  // could not do it.
  ServiceContext& services = *this;
  keyboard_bios_ = std::make_unique<KeyboardBios>(board_, services);
  dos_ = std::make_unique<Dos>(
      board_, services, *keyboard_bios_,
      Dos::Settings{config_.dos_major, config_.dos_minor, config_.free_memory, config_.console,
                    config_.standard_output, config_.file_system});
  video_bios_->Install();
  keyboard_bios_->Install();
  dos_->Install();
}

// Defined here because the unique_ptr members need the complete BIOS and DOS types to delete them.
EmulatedPc::~EmulatedPc() = default;

void EmulatedPc::Poll(PollPoint point) {
  if (host_) host_->OnPoll(*this, point);
  // Follows the host call, so a stop requested there takes effect in this same poll.
  if (point == PollPoint::kProgram) CheckStop();
  if (point != PollPoint::kBusy) DeliverInterrupts();
}

void EmulatedPc::CheckStop() {
  if (!stop_requested() || stop_thrown_) return;
  // Set before throwing, so polls made while the program winds down do not throw again.
  stop_thrown_ = true;
  throw StopRequest{};
}

// Each pass can deliver another byte: with three waiting and a handler that reads port 60h and
// ends the interrupt, one call raises IRQ1 three times. An unread byte blocks the next.
void EmulatedPc::DeliverInterrupts() {
  for (;;) {
    keyboard_.Service(pic_);
    if (!board_.interrupt_flag()) return;
    const std::optional<uint8_t> vector = pic_.Acknowledge();
    if (!vector) return;
    Interrupt(*vector);
  }
}

}  // namespace pc
