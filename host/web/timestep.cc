// The 70 Hz grid of frames.
#include "host/web/timestep.h"

namespace host {

uint64_t Timestep::AfterFrame(uint64_t now_ns) {
  if (!started_ || now_ns >= tick_ + 2 * kPeriodNs) {
    started_ = true;
    tick_ = now_ns;
  } else {
    tick_ += kPeriodNs;
  }
  return tick_ + kPeriodNs;
}

}  // namespace host
