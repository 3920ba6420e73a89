// The page's frame timestep. Browsers, headless ones above all, run their animation callbacks far
// faster than the display, so the page keeps its own 70 Hz grid, the VGA's rate in mode 13h: after
// each pass that drew, the program waits for the next tick, and a frame that comes late is shown
// at once while the grid stays, so lateness is not carried into the next frame.
#pragma once

#include <cstdint>

namespace host {

class Timestep {
 public:
  static constexpr uint64_t kPeriodNs = 1'000'000'000ull / 70;

  // A frame was shown at `now_ns`: the time the next pass may start at. A frame that comes a
  // whole period after its tick or more (the program was idle) starts the grid again from now.
  uint64_t AfterFrame(uint64_t now_ns);

 private:
  bool started_ = false;
  uint64_t tick_ = 0;  // the tick of the last frame
};

}  // namespace host
