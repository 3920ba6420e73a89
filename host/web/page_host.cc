// The page host's pictures, keys and session script; the live loop paces them.
#include "host/web/page_host.h"

#include <cstring>
#include <utility>

#include "host/web/picture.h"
#include "pc/memory.h"

namespace host {

// The page shows a first picture whatever it is; its present never waits for the display.
PageHost::PageHost(Page& page, SessionScript script, HeldKeys keys)
    : LiveLoop(FramePacer(false, 0), true),
      page_(page),
      keys_(std::move(keys)),
      script_(std::move(script)),
      rgba_(kCanvasBytes, 0) {}

void PageHost::Show() {
  CanvasPicture(shown().pixels(), shown().dac(), shown().graphics(), rgba_);
  page_.Present(rgba_);
  ++frames_;
}

void PageHost::CatchingUp(uint64_t done, uint64_t total) {
  // The page shows it only once the browser has the thread, which costs the catch-up time: a few
  // times a second is enough.
  const uint64_t now = page_.NowNs();
  if (told_at_ns_ != 0 && now - told_at_ns_ < 200'000'000) return;
  told_at_ns_ = now;
  page_.CatchingUp(static_cast<int>(done * 100 / total));
  page_.Sleep(0);
}

void PageHost::CatchUpAbandoned() {
  abandoned_ = true;
  session_script_ = std::exchange(script_, SessionScript{});
  page_.ClearScript();
}

void PageHost::ShowFinal(const pc::EmulatedPc& machine) {
  CaptureIfChanged(machine);
  Show();
}

void PageHost::Present(bool new_picture) {
  // The caught-up run's first frame: the page's words about the catch-up go.
  if (told_at_ns_ != 0) {
    told_at_ns_ = 0;
    page_.CatchingUp(100);
  }
  // A held key's frame that changed nothing only takes its tick: the canvas keeps its picture.
  if (new_picture) Show();
}

void PageHost::Send(pc::EmulatedPc& machine, pc::PollPoint point,
                    const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return;
  SendKeys(machine, bytes);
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
      case PageEvent::Kind::kFilesChanged:
        // The program ends through its own termination, as after Esc; the page then starts it
        // again.
        if (restart_requested_) break;
        restart_requested_ = true;
        files_changed_ = e.kind == PageEvent::Kind::kFilesChanged;
        machine.RequestStop();
        break;
      case PageEvent::Kind::kNone:
        break;
    }
  }
}

bool PageHost::BeforePoll(pc::EmulatedPc& /*machine*/, pc::PollPoint point) {
  // The interrupt point a catch-up ended at is the session's last, which the script has.
  if (point == pc::PollPoint::kProgram && !resumed()) {
    script_.Pass();
    page_.NotePasses(script_.passes_since_last_line());
  }
  return !restart_requested_;
}

}  // namespace host
