// The live loop of a host that shows the emulated PC as it runs (the window, the page). At every
// interrupt point of the main loop, or of a service that waits, it shows a changed picture and
// paces it to the frame grid, takes the host's events, gives each pass one frame while a key is
// held (the pass may have moved the view without changing a pixel), and otherwise waits for
// the host's next event instead of spinning; inside a service that is busy it only lets the
// host take what must act at once. A host supplies only its clock, its events and its picture.
// The loop records the session's keys, as the key script of the run and as the session a new
// run of the program catches up with: it brings that run back to where the session was by
// playing them back unseen.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "host/common/frame_pacer.h"
#include "host/common/key_session.h"
#include "host/common/screen_capture.h"
#include "host/common/session_recorder.h"
#include "pc/emulator/emulated_pc.h"

namespace host {

class LiveLoop : public pc::Host {
 public:
  void OnPoll(pc::EmulatedPc& machine, pc::PollPoint point) final;
  bool MoreInputPossible() const override { return true; }

  // The keys of the session so far, for a later run to catch up with; the loop records anew.
  SessionRecorder TakeSession();
  // The next run first plays `session` back, pass by pass at full speed, showing nothing and
  // taking no events, until it has made as many passes; then it shows its picture, and its key
  // script goes on from the session's. A run that shows a report instead (it waits in a
  // service) gives the catch-up up and keeps `session` whole for the one after; its own script
  // starts empty.
  void CatchUpWith(SessionRecorder session);
  bool catching_up() const { return catch_up_.active(); }
  // This run's keys: its key script plays the run's files back from the program's start to the
  // point the run has reached.
  const SessionRecorder& recording() const { return recorder_; }

  struct CatchUpTimes {
    uint64_t passes = 0;       // the session's
    uint64_t played = 0;       // of them, those the run made: the others changed nothing
    uint64_t catch_up_ns = 0;  // from the run's first pass to its last caught-up one
    uint64_t shown_at_ns = 0;  // when its first picture was presented, on NowNs's clock
  };
  // Called once a run (the window's, the page's), with the picture presented, when the program
  // first waits in a service for a key: for this program, the prompt after its error report,
  // which the host can explain while it waits.
  void set_key_wait(std::function<void(pc::EmulatedPc&)> key_wait) {
    key_wait_ = std::move(key_wait);
  }

  // Called once a catch-up's picture has been presented.
  void set_caught_up(std::function<void(const CatchUpTimes&)> caught_up) {
    caught_up_ = std::move(caught_up);
  }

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
  // A long catch-up is still going: `done` of `total` passes. Called now and then once it has
  // taken longer than a person waits without wondering.
  virtual void CatchingUp(uint64_t /*done*/, uint64_t /*total*/) {}
  // The run stopped with a report before it had caught up: its key script starts again, empty.
  virtual void CatchUpAbandoned() {}
  // Lines added to the run's key script, each ending in a line feed; the session's own when a
  // catch-up begins.
  virtual void Scripted(std::string_view /*lines*/) {}
  // An interrupt point inside a service busy with the host (a long file read), caught up or
  // not: a host takes the events that must act at once (Esc, closing, a restart), and draws
  // and waits for nothing.
  virtual void WhileBusy(pc::EmulatedPc& /*machine*/) {}

  // A new run of the program: its first wait for a key is told again.
  void NewRun() { waited_for_key_ = false; }

  // Sends key bytes to the program at the current interrupt point and records them.
  void SendKeys(pc::EmulatedPc& machine, const std::vector<uint8_t>& bytes);

  // Copies the machine's picture into shown() when it changed; true when it did.
  bool CaptureIfChanged(const pc::EmulatedPc& machine);
  // Presents a changed picture and paces it; true when there was one.
  bool ShowIfChanged(const pc::EmulatedPc& machine);
  const ScreenCapture& shown() const { return shown_; }
  const FramePacer& pacer() const { return pacer_; }

 private:
  // Presents, then holds the next pass back to the frame grid's next tick.
  void Frame(bool new_picture);
  // One interrupt point of a catch-up; false once it is over and the loop goes on as usual.
  bool CatchUpPoll(pc::EmulatedPc& machine, pc::PollPoint point);

  FramePacer pacer_;
  ScreenCapture shown_;  // the picture last presented
  bool show_first_;
  bool waited_since_present_ = true;

  SessionRecorder recorder_;  // this run's: the session caught up with, then the run's own keys
  SessionRecorder kept_;      // the session of a catch-up given up, kept whole for the next run
  bool kept_whole_ = false;
  pc::PollPoint point_ = pc::PollPoint::kProgram;  // the interrupt point being polled
  CatchUp catch_up_;                               // reads recorder_'s keys
  std::vector<uint8_t> catch_up_bytes_;
  uint64_t catch_up_start_ns_ = 0;
  uint64_t catch_up_played_ = 0;
  std::vector<uint8_t> held_back_;  // keys taken during a catch-up, sent at its end
  bool counted_ = false;
  bool resumed_ = false;  // the interrupt point a catch-up ended at is the session's already
  std::function<void(const CatchUpTimes&)> caught_up_;
  std::function<void(pc::EmulatedPc&)> key_wait_;
  bool waited_for_key_ = false;
  CatchUpTimes pending_times_;
  bool times_pending_ = false;
};

}  // namespace host
