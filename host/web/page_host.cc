// The page host's pictures, keys and key script; the live loop paces and records them.
#include "host/web/page_host.h"

#include <array>
#include <cstring>
#include <span>
#include <utility>

#include "host/web/picture.h"
#include "pc/memory.h"

namespace host {
namespace {

// A text mode's picture, which the canvas shows black.
constexpr std::array<uint8_t, kScreenPixels> kBlank{};
constexpr pc::Palette kBlackDac{};

}  // namespace

// The page shows a first picture whatever it is; its present never waits for the display.
PageHost::PageHost(Page& page, HeldKeys keys)
    : LiveLoop(FramePacer(false, 0), true),
      page_(page),
      keys_(std::move(keys)),
      rgba_(kCanvasBytes, 0) {}

void PageHost::Show() {
  const ScreenCapture& capture = shown();
  const bool graphics = capture.graphics();
  CanvasPicture(capture.pixels(), capture.dac(), graphics, rgba_);
  const std::span<const uint8_t> indices =
      graphics ? std::span<const uint8_t>(capture.pixels()) : std::span<const uint8_t>(kBlank);
  page_.Present({rgba_, indices, graphics ? capture.dac() : kBlackDac});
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

void PageHost::Scripted(std::string_view lines) {
  for (size_t end = lines.find('\n'); end != std::string_view::npos; end = lines.find('\n')) {
    page_.AddScriptLine(lines.substr(0, end));
    lines.remove_prefix(end + 1);
  }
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

void PageHost::DrainEvents(pc::EmulatedPc& machine, pc::PollPoint /*point*/) {
  for (PageEvent e = page_.TakeEvent(); e.kind != PageEvent::Kind::kNone; e = page_.TakeEvent()) {
    switch (e.kind) {
      case PageEvent::Kind::kKeyDown:
      case PageEvent::Kind::kKeyRepeat:
        SendKeys(machine, keys_.Down(e.code, e.kind == PageEvent::Kind::kKeyRepeat));
        break;
      case PageEvent::Kind::kKeyUp:
        SendKeys(machine, keys_.Up(e.code));
        break;
      case PageEvent::Kind::kFocusLost:
        SendKeys(machine, keys_.ReleaseAll());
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
  if (point == pc::PollPoint::kProgram) page_.NotePasses(recording().passes_since_last_line());
  return !restart_requested_;
}

}  // namespace host
