// Paces the frames a host shows to one grid of 70 Hz ticks, the VGA's own rate in mode 13h. A
// present that waits for the display's refresh (vsync) paces itself; some renderers asked for
// vsync (a driver told to ignore it, a renderer that cannot wait) return at once, and a browser
// has no such wait at all, so a program that redraws every pass would scroll thousands of pixels
// a second. The pacer notices presents that come back clearly early and from then on holds the
// next pass back to the grid's next tick, as a present that waits for the refresh would.
#pragma once

#include <cstdint>

namespace host {

class FramePacer {
 public:
  // This many back-to-back presents in a row, each less than half a refresh period after the
  // one before, mean vsync is missing.
  static constexpr int kEarlyPresentsToGiveUp = 3;

  // `vsync`: the host's present says it waits for the refresh (false: paced by the grid from
  // the first frame). `refresh_hz`: the display's rate, 0 when unknown.
  FramePacer(bool vsync, int refresh_hz);

  // A frame's present returned at `now_ns`. `back_to_back`: the program went straight from the
  // last frame to this one without waiting for host events, so the gap between the two
  // presents is what the display let through. Returns the time the next pass may start at (at
  // once when not later than now).
  //
  // The grid's one rule for a late frame: one that comes less than a whole period after its
  // tick keeps the grid, so lateness is not carried into the next frame; one that comes later
  // than that (the program was idle, or its pass was slow) starts the grid again from now.
  uint64_t AfterPresent(uint64_t now_ns, bool back_to_back);

  bool timer_paced() const { return !vsync_; }

 private:
  uint64_t NextTick(uint64_t now_ns);
  void DetectMissingVsync(uint64_t now_ns, bool back_to_back);

  bool vsync_;
  uint64_t refresh_period_ns_;
  int early_presents_ = 0;
  bool have_last_ = false;
  uint64_t last_present_ns_ = 0;
  bool have_tick_ = false;
  uint64_t tick_ns_ = 0;  // the tick of the last frame
};

}  // namespace host
