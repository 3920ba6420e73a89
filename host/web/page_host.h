// The emulated PC in a web page: the VGA's picture on the page's canvas, the page's keys as the
// PC's keyboard, and the live loop paced by its 70 Hz frame grid alone. The page is the PC's
// console, as the window is: an error report is drawn on the canvas and its prompt waits for a key
// there.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "host/common/live_loop.h"
#include "host/web/held_keys.h"
#include "host/web/page.h"
#include "pc/emulator/emulated_pc.h"
#include "pc/emulator/hardware/clock.h"

namespace host {

// At every interrupt point the live loop shows a changed picture and waits for the next tick,
// or, with nothing to show and no key to deliver, gives the browser the thread until the next
// event. The page's events become keyboard bytes.
class PageHost : public LiveLoop {
 public:
  // `keys`: the keys the session holds down, for a run that catches up with it.
  explicit PageHost(Page& page, HeldKeys keys = {});

  // Shows the machine's picture as it is now, whether or not it changed: the last one when the
  // program has ended.
  void ShowFinal(const pc::EmulatedPc& machine);

  // The user asked for a restart: the program is being stopped.
  bool restart_requested() const { return restart_requested_; }
  // The restart is for files dropped or picked: the next run catches up with this one.
  bool files_changed() const { return files_changed_; }
  HeldKeys TakeKeys() { return std::move(keys_); }
  // New pictures shown so far.
  uint64_t frames_shown() const { return frames_; }

 private:
  bool BeforePoll(pc::EmulatedPc& machine, pc::PollPoint point) override;
  void Present(bool new_picture) override;
  void DrainEvents(pc::EmulatedPc& machine, pc::PollPoint point) override;
  bool AnyKeyDown() const override { return keys_.AnyDown(); }
  void WaitForEvent(uint64_t timeout_ns) override { page_.WaitForEvent(timeout_ns); }
  uint64_t NowNs() const override { return page_.NowNs(); }
  void SleepNs(uint64_t ns) override { page_.Sleep(ns); }

  void CatchUpAbandoned() override { page_.ClearScript(); }
  void Scripted(std::string_view lines) override;
  void CatchingUp(uint64_t done, uint64_t total) override;
  void Show();

  Page& page_;
  HeldKeys keys_;
  bool restart_requested_ = false;
  bool files_changed_ = false;
  uint64_t told_at_ns_ = 0;  // when the page was last told of a long catch-up
  std::vector<uint8_t> rgba_;
  uint64_t frames_ = 0;
};

// The PC's clock in the page: the page's time, and sleeps that give the browser the thread
// (the report's prompt pauses before it takes a key).
class PageClock : public pc::Clock {
 public:
  explicit PageClock(Page& page) : page_(page), start_(page.NowNs()) {}
  uint64_t Nanoseconds() override { return page_.NowNs() - start_; }
  void Busy(uint64_t ns) override { page_.Sleep(ns); }

 private:
  Page& page_;
  uint64_t start_;
};

}  // namespace host
