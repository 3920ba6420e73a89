// One pass of the live loop: a changed picture, a held key's frame, or a wait for events.
#include "host/common/live_loop.h"

namespace host {

bool LiveLoop::CaptureIfChanged(const pc::EmulatedPc& machine) {
  const bool changed = shown_.CaptureIfChanged(machine) || show_first_;
  show_first_ = false;
  return changed;
}

bool LiveLoop::ShowIfChanged(const pc::EmulatedPc& machine) {
  if (!CaptureIfChanged(machine)) return false;
  Frame(true);
  return true;
}

void LiveLoop::Frame(bool new_picture) {
  Present(new_picture);
  const uint64_t now = NowNs();
  const uint64_t next = pacer_.AfterPresent(now, !waited_since_present_);
  waited_since_present_ = false;
  if (next > now) SleepNs(next - now);
}

void LiveLoop::OnPoll(pc::EmulatedPc& machine, pc::PollPoint point) {
  if (!BeforePoll(machine, point)) return;
  if (ShowIfChanged(machine)) {
    // A pass that drew: it is shown and paced, then the loop takes what the user did meanwhile.
    DrainEvents(machine, point);
    return;
  }
  DrainEvents(machine, point);
  if (machine.keyboard().HasPending() || machine.stop_requested()) return;
  if (point == pc::PollPoint::kProgram && AnyKeyDown()) {
    Frame(false);
    DrainEvents(machine, point);
    return;
  }
  // Nothing new to show and no byte to deliver: the program would only spin, so the host waits
  // until it has something for it.
  waited_since_present_ = true;
  WaitForEvent(IdleTimeoutNs());
  DrainEvents(machine, point);
}

}  // namespace host
