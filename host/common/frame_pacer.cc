// Vsync detection and the frame grid.
#include "host/common/frame_pacer.h"

#include "pc/emulator/hardware/vga.h"

namespace host {

// Turns the time a present returned into the earliest start of the next pass. DetectMissingVsync
// sees each present first and may clear vsync_, which is never set again; from then on NextTick
// supplies the times.
FramePacer::FramePacer(bool vsync, int refresh_hz)
    : vsync_(vsync),
      refresh_period_ns_(1'000'000'000ull /
                         static_cast<uint64_t>(refresh_hz > 0 ? refresh_hz : 60)) {}

uint64_t FramePacer::AfterPresent(uint64_t now_ns, bool back_to_back) {
  const bool had_vsync = vsync_;
  DetectMissingVsync(now_ns, back_to_back);
  if (had_vsync) {
    if (vsync_) return now_ns;  // the present itself waited
    // Vsync has just been found missing: the grid starts from this frame.
    have_tick_ = false;
  }
  return NextTick(now_ns);
}

uint64_t FramePacer::NextTick(uint64_t now_ns) {
  // With the last tick at 0 and a period P, a frame at 1.5P takes tick P and returns 2P, while one
  // at 2P restarts the grid and returns 3P.
  if (!have_tick_ || now_ns >= tick_ns_ + 2 * pc::Vga::kFrameNs) {
    have_tick_ = true;
    tick_ns_ = now_ns;
  } else {
    tick_ns_ += pc::Vga::kFrameNs;
  }
  return tick_ns_ + pc::Vga::kFrameNs;
}

void FramePacer::DetectMissingVsync(uint64_t now_ns, bool back_to_back) {
  const bool had_last = have_last_;
  const uint64_t since_last = now_ns - last_present_ns_;
  have_last_ = true;
  last_present_ns_ = now_ns;
  if (!vsync_ || !back_to_back || !had_last) return;
  // At 60 Hz the period is 16,666,666 ns, so only gaps under 8,333,333 ns count as early.
  if (since_last >= refresh_period_ns_ / 2) {
    early_presents_ = 0;
    return;
  }
  if (++early_presents_ >= kEarlyPresentsToGiveUp) vsync_ = false;
}

}  // namespace host
