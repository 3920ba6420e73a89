// Paces presented frames at the display's refresh. A renderer asked for vsync normally blocks
// in its present until the next refresh; some (a driver told to ignore vsync, a renderer that
// cannot wait) return at once, and a program that redraws every pass would then scroll
// thousands of pixels a second. The pacer notices presents that come back clearly early and
// from then on holds each present back to a 70 Hz timer, the VGA's own rate in mode 13h, as a
// present that waits for the refresh would.
#pragma once

#include <cstdint>

namespace host {

class FramePacer {
 public:
  static constexpr uint64_t kTimerPeriodNs = 1'000'000'000ull / 70;
  // This many back-to-back presents in a row, each less than half a refresh period after the
  // one before, mean vsync is missing.
  static constexpr int kEarlyPresentsToGiveUp = 3;

  // `vsync`: the renderer says it waits for the refresh. `refresh_hz`: the display's rate, 0
  // when unknown.
  FramePacer(bool vsync, int refresh_hz);

  // A frame is ready at `now_ns`: the time to present it at (at once when not later than now).
  uint64_t BeforePresent(uint64_t now_ns);
  // The present returned at `now_ns`. `back_to_back`: the program went straight from the last
  // frame to this one without waiting for host events, so the gap between the two presents is
  // what the display let through.
  void AfterPresent(uint64_t now_ns, bool back_to_back);

  bool timer_paced() const { return !vsync_; }

 private:
  bool vsync_;
  uint64_t refresh_period_ns_;
  int early_presents_ = 0;
  bool have_last_ = false;
  uint64_t last_present_ns_ = 0;
  bool have_slot_ = false;
  uint64_t slot_ns_ = 0;  // the timer tick of the last present
};

}  // namespace host
