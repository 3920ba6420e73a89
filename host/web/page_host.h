// The emulated PC in a web page: the VGA's picture on the page's canvas, the page's keys as the
// PC's keyboard, and the pacing of the program to a 70 Hz timestep. The page is the PC's console,
// as the window is: an error report is drawn on the canvas and its prompt waits for a key there.
#pragma once

#include <cstdint>
#include <vector>

#include "host/common/screen_capture.h"
#include "host/web/held_keys.h"
#include "host/web/page.h"
#include "host/web/session_script.h"
#include "host/web/timestep.h"
#include "pc/emulator/emulated_pc.h"
#include "pc/emulator/hardware/clock.h"

namespace host {

class PageHost : public pc::Host {
 public:
  explicit PageHost(Page& page);

  // At every interrupt point: shows a changed picture and waits for the next tick, or, with
  // nothing to show and no key to deliver, gives the browser the thread until the next event.
  // The page's events become keyboard bytes.
  void OnPoll(pc::EmulatedPc& machine, pc::PollPoint point) override;
  bool MoreInputPossible() const override { return true; }

  // Shows the machine's picture as it is now, whether or not it changed: the last one when the
  // program has ended.
  void ShowFinal(const pc::EmulatedPc& machine);

  // The user asked for a restart: the program is being stopped.
  bool restart_requested() const { return restart_requested_; }
  // New pictures shown so far.
  uint64_t frames_shown() const { return frames_; }

 private:
  bool CaptureIfChanged(const pc::EmulatedPc& machine);
  void Show();
  void WaitForTick();
  void DrainEvents(pc::EmulatedPc& machine, pc::PollPoint point);
  void Send(pc::EmulatedPc& machine, pc::PollPoint point, const std::vector<uint8_t>& bytes);

  Page& page_;
  HeldKeys keys_;
  Timestep timestep_;
  SessionScript script_;
  bool restart_requested_ = false;

  ScreenCapture shown_;      // the picture last shown
  bool shown_once_ = false;  // the page shows a first picture whatever it is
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
