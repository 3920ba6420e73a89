// Pictures, keys and pacing of the page host.
#include "host/web/page_host.h"

#include <cstring>

#include "host/web/picture.h"
#include "pc/memory.h"

namespace host {
namespace {

// An idle program is woken this often even without events: a safety net, not a tick.
constexpr uint64_t kIdleTimeoutNs = 500'000'000;

}  // namespace

PageHost::PageHost(Page& page) : page_(page), rgba_(kCanvasBytes, 0) {}

bool PageHost::CaptureIfChanged(const pc::EmulatedPc& machine) {
  const bool changed = shown_.CaptureIfChanged(machine) || !shown_once_;
  shown_once_ = true;
  return changed;
}

void PageHost::Show() {
  CanvasPicture(shown_.pixels(), shown_.dac(), shown_.graphics(), rgba_);
  page_.Present(rgba_);
  ++frames_;
}

void PageHost::ShowFinal(const pc::EmulatedPc& machine) {
  CaptureIfChanged(machine);
  Show();
}

void PageHost::WaitForTick() {
  const uint64_t next = timestep_.AfterFrame(page_.NowNs());
  const uint64_t now = page_.NowNs();
  if (next > now) page_.Sleep(next - now);
}

void PageHost::Send(pc::EmulatedPc& machine, pc::PollPoint point,
                    const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return;
  machine.keyboard().Send(bytes);
  for (const std::string& line : script_.Delivered(bytes, point == pc::PollPoint::kService))
    page_.AddScriptLine(line);
}

void PageHost::DrainEvents(pc::EmulatedPc& machine, pc::PollPoint point) {
  for (PageEvent e = page_.TakeEvent(); e.kind != PageEvent::Kind::kNone; e = page_.TakeEvent()) {
    switch (e.kind) {
      case PageEvent::Kind::kKeyDown:
      case PageEvent::Kind::kKeyRepeat:
        Send(machine, point, keys_.Down(e.code, e.kind == PageEvent::Kind::kKeyRepeat));
        break;
      case PageEvent::Kind::kKeyUp:
        Send(machine, point, keys_.Up(e.code));
        break;
      case PageEvent::Kind::kFocusLost:
        Send(machine, point, keys_.ReleaseAll());
        break;
      case PageEvent::Kind::kRestart:
        // The program ends through its own termination, as after Esc; the page then starts it
        // again.
        restart_requested_ = true;
        machine.RequestStop();
        break;
      case PageEvent::Kind::kNone:
        break;
    }
  }
}

void PageHost::OnPoll(pc::EmulatedPc& machine, pc::PollPoint point) {
  if (point == pc::PollPoint::kProgram) {
    script_.Pass();
    page_.NotePasses(script_.passes_since_last_line());
  }
  if (restart_requested_) return;
  if (CaptureIfChanged(machine)) {
    // A pass that drew: show it, wait for the tick, then take what the user did meanwhile.
    Show();
    WaitForTick();
    DrainEvents(machine, point);
    return;
  }
  DrainEvents(machine, point);
  if (machine.keyboard().HasPending() || restart_requested_) return;
  if (point == pc::PollPoint::kProgram && keys_.AnyDown()) {
    // A key is held: the pass may have moved the view without changing a pixel (beyond the
    // map's edge, or over tiles of one colour), so it still takes one frame.
    WaitForTick();
    DrainEvents(machine, point);
    return;
  }
  // Nothing new to show and no byte to deliver: the program would only spin, so the browser has
  // the thread until the user does something.
  page_.WaitForEvent(kIdleTimeoutNs);
  DrainEvents(machine, point);
}

}  // namespace host
