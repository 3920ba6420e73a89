// Vsync detection and the fallback frame timer.
#include "host/sdl/pacer.h"

namespace host {

FramePacer::FramePacer(bool vsync, int refresh_hz)
    : vsync_(vsync),
      refresh_period_ns_(1'000'000'000ull /
                         static_cast<uint64_t>(refresh_hz > 0 ? refresh_hz : 60)) {}

uint64_t FramePacer::BeforePresent(uint64_t now_ns) {
  if (vsync_) return 0;
  if (!have_slot_) {
    have_slot_ = true;
    slot_ns_ = now_ns;
    return now_ns;
  }
  // The next tick after the last present's. A frame that missed it goes out at once and the
  // ticks start again from there, so lost time is not made up with a burst of frames.
  slot_ns_ += kTimerPeriodNs;
  if (slot_ns_ < now_ns) slot_ns_ = now_ns;
  return slot_ns_;
}

void FramePacer::AfterPresent(uint64_t now_ns, bool back_to_back) {
  const bool had_last = have_last_;
  const uint64_t since_last = now_ns - last_present_ns_;
  have_last_ = true;
  last_present_ns_ = now_ns;
  if (!vsync_ || !back_to_back || !had_last) return;
  if (since_last >= refresh_period_ns_ / 2) {
    early_presents_ = 0;
    return;
  }
  if (++early_presents_ < kEarlyPresentsToGiveUp) return;
  vsync_ = false;
  have_slot_ = true;
  slot_ns_ = now_ns;
}

}  // namespace host
