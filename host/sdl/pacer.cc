// Vsync detection and the fallback frame timer.
#include "host/sdl/pacer.h"

namespace host {

FramePacer::FramePacer(bool vsync, int refresh_hz)
    : vsync_(vsync),
      refresh_period_ns_(1'000'000'000ull / static_cast<uint64_t>(refresh_hz > 0 ? refresh_hz : 60)) {}

uint64_t FramePacer::AfterPresent(uint64_t now_ns, bool back_to_back) {
  const bool had_last = have_last_;
  const uint64_t since_last = now_ns - last_present_ns_;
  have_last_ = true;
  last_present_ns_ = now_ns;

  if (vsync_) {
    if (!back_to_back || !had_last) return 0;
    if (since_last < refresh_period_ns_ / 2) {
      if (++early_presents_ < kEarlyPresentsToGiveUp) return 0;
      vsync_ = false;
      deadline_ns_ = now_ns;  // the timer starts with this frame
    } else {
      early_presents_ = 0;
      return 0;
    }
  } else if (!back_to_back || !had_last) {
    deadline_ns_ = now_ns;  // after an idle spell the timer starts afresh
  }

  // The next tick of the 70 Hz timer. A frame that took longer than a period is not made up
  // for by a burst of unpaced frames.
  deadline_ns_ += kTimerPeriodNs;
  if (deadline_ns_ <= now_ns) {
    deadline_ns_ = now_ns;
    return 0;
  }
  return deadline_ns_;
}

}  // namespace host
