// The live loop of a host that shows the emulated PC as it runs (the window, the page). At every
// interrupt point it shows a changed picture and paces it to the frame grid, takes the host's
// events, gives each pass one frame while a key is held (the pass may have moved the view without
// changing a pixel), and otherwise waits for the host's next event instead of spinning. A host
// supplies only its clock, its events and its picture.
#pragma once

#include <cstdint>

#include "host/common/frame_pacer.h"
#include "host/common/screen_capture.h"
#include "pc/emulator/emulated_pc.h"

namespace host {

class LiveLoop : public pc::Host {
 public:
  void OnPoll(pc::EmulatedPc& machine, pc::PollPoint point) final;
  bool MoreInputPossible() const override { return true; }

 protected:
  // An idle program is woken this often even without host events: a safety net, not a tick.
  static constexpr uint64_t kIdleTimeoutNs = 500'000'000;

  // `show_first`: the first interrupt point shows a picture whatever it is (otherwise only a
  // picture that differs from the blank one of a screen in text mode).
  LiveLoop(FramePacer pacer, bool show_first) : pacer_(pacer), show_first_(show_first) {}

  // What the host does at an interrupt point before the loop; false ends the poll there.
  virtual bool BeforePoll(pc::EmulatedPc& /*machine*/, pc::PollPoint /*point*/) { return true; }
  // Shows shown(). `new_picture`: it changed since the last present; otherwise a held key's
  // frame, which shows the same picture again or only takes its tick.
  virtual void Present(bool new_picture) = 0;
  // Turns every host event waiting into keyboard bytes for `machine`, or into the host's own
  // actions.
  virtual void DrainEvents(pc::EmulatedPc& machine, pc::PollPoint point) = 0;
  virtual bool AnyKeyDown() const = 0;
  // Returns when a host event is waiting or `timeout_ns` has passed.
  virtual void WaitForEvent(uint64_t timeout_ns) = 0;
  virtual uint64_t IdleTimeoutNs() const { return kIdleTimeoutNs; }
  virtual uint64_t NowNs() const = 0;
  virtual void SleepNs(uint64_t ns) = 0;

  // Copies the machine's picture into shown() when it changed; true when it did.
  bool CaptureIfChanged(const pc::EmulatedPc& machine);
  // Presents a changed picture and paces it; true when there was one.
  bool ShowIfChanged(const pc::EmulatedPc& machine);
  const ScreenCapture& shown() const { return shown_; }
  const FramePacer& pacer() const { return pacer_; }

 private:
  // Presents, then holds the next pass back to the frame grid's next tick.
  void Frame(bool new_picture);

  FramePacer pacer_;
  ScreenCapture shown_;  // the picture last presented
  bool show_first_;
  bool waited_since_present_ = true;
};

}  // namespace host
