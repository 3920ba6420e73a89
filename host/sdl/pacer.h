// Paces presented frames at the display's refresh. A renderer asked for vsync normally blocks
// in its present until the next refresh; some (a software renderer, a virtual X server, a
// driver set to ignore vsync) return at once, and a program that redraws every pass would then
// scroll thousands of pixels a second. The pacer notices presents that come back clearly early
// and from then on sleeps to a 70 Hz timer, the rate of the VGA's own mode 13h.
#pragma once

#include <cstdint>

namespace host {

class FramePacer {
 public:
  static constexpr uint64_t kTimerPeriodNs = 1'000'000'000ull / 70;
  // Back-to-back presents this much faster than the refresh period mean vsync is missing.
  static constexpr int kEarlyPresentsToGiveUp = 3;

  // `vsync`: the renderer says it waits for the refresh. `refresh_hz`: the display's rate, 0
  // when unknown.
  FramePacer(bool vsync, int refresh_hz);

  // Called when a present has returned at `now_ns`. `back_to_back`: the program went straight
  // from the previous frame to this one, without waiting for host events in between, so the
  // gap between the two presents is what the display let through. Returns the time to sleep
  // until before the program may go on, or 0 for no sleep.
  uint64_t AfterPresent(uint64_t now_ns, bool back_to_back);

  bool timer_paced() const { return !vsync_; }

 private:
  bool vsync_;
  uint64_t refresh_period_ns_;
  int early_presents_ = 0;
  bool have_last_ = false;
  uint64_t last_present_ns_ = 0;
  uint64_t deadline_ns_ = 0;
};

}  // namespace host
