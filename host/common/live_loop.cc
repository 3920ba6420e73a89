// One pass of the live loop: a changed picture, a held key's frame, or a wait for events.
#include "host/common/live_loop.h"

#include <utility>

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

namespace {

// Passes between looks at the clock during a catch-up, and how long it may take before the host
// says it is catching up.
constexpr uint64_t kCatchUpCheckPasses = 1024;
constexpr uint64_t kCatchUpQuietNs = 250'000'000;

}  // namespace

SessionRecorder LiveLoop::TakeSession() {
  // A run that ends during its catch-up leaves the session as it was: nothing was added to it.
  catch_up_.Abandon();
  held_back_.clear();
  SessionRecorder session = std::exchange(kept_whole_ ? kept_ : recorder_, SessionRecorder{});
  recorder_ = SessionRecorder{};
  kept_whole_ = false;
  return session;
}

void LiveLoop::CatchUpWith(SessionRecorder session) {
  recorder_ = std::move(session);
  kept_ = SessionRecorder{};
  kept_whole_ = false;
  // A session with no pass (the last run stopped with a report) has nothing to catch up, and its
  // run's first frame is still the one the save is waiting for.
  times_pending_ = recorder_.keys().empty();
  pending_times_ = {};
  catch_up_ = CatchUp(recorder_.keys());
  catch_up_start_ns_ = 0;
  catch_up_played_ = 0;
  held_back_.clear();
  if (!recorder_.lines().empty()) Scripted(recorder_.lines());
  // A session whose every pass changed nothing has nothing to play back: the run is caught up
  // as it starts, and its first picture is the one the save waits for.
  if (!catch_up_.active() && catch_up_.passes_total() > 0) {
    pending_times_ = {catch_up_.passes_total(), 0, 0, 0};
    times_pending_ = true;
    show_first_ = true;
  }
}

void LiveLoop::SendKeys(pc::EmulatedPc& machine, const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return;
  // Keys taken while a catch-up plays the session back (inside a long read, where the host
  // takes its events) wait for its end: sent now they would reach the program among the
  // session's own, and be no part of the session it finishes with.
  if (catch_up_.active()) {
    held_back_.insert(held_back_.end(), bytes.begin(), bytes.end());
    return;
  }
  const std::string_view lines = recorder_.Record(bytes, point_ == pc::PollPoint::kService);
  if (!lines.empty()) Scripted(lines);
  machine.keyboard().Send(bytes);
}

bool LiveLoop::CatchUpPoll(pc::EmulatedPc& machine, pc::PollPoint point) {
  if (point == pc::PollPoint::kService) {
    // The new run stopped with a report: the session stays as it was for the next one, and what
    // is pressed at the prompt is no part of it but of this run's own script.
    catch_up_.Abandon();
    kept_ = std::exchange(recorder_, SessionRecorder{});
    kept_whole_ = true;
    CatchUpAbandoned();
    return false;
  }
  const uint64_t now = catch_up_.passes_done() % kCatchUpCheckPasses == 0 ? NowNs() : 0;
  if (catch_up_start_ns_ == 0) catch_up_start_ns_ = now ? now : NowNs();
  ++catch_up_played_;
  if (const std::vector<uint8_t>* bytes = catch_up_.Next(catch_up_bytes_))
    machine.keyboard().Send(*bytes);
  if (catch_up_.active()) {
    if (now && now - catch_up_start_ns_ > kCatchUpQuietNs) {
      CatchingUp(catch_up_.passes_done(), catch_up_.passes_total());
    }
    return true;
  }
  pending_times_ = {catch_up_.passes_total(), catch_up_played_, NowNs() - catch_up_start_ns_, 0};
  times_pending_ = true;
  // This interrupt point is the session's last one, already counted; its picture is shown
  // whatever the last run showed. Keys held back meanwhile come now, the session's at it.
  counted_ = true;
  show_first_ = true;
  SendKeys(machine, std::exchange(held_back_, {}));
  return false;
}

void LiveLoop::Frame(bool new_picture) {
  Present(new_picture);
  if (times_pending_) {
    times_pending_ = false;
    pending_times_.shown_at_ns = NowNs();
    if (caught_up_) caught_up_(pending_times_);
  }
  const uint64_t now = NowNs();
  const uint64_t next = pacer_.AfterPresent(now, !waited_since_present_);
  waited_since_present_ = false;
  if (next > now) SleepNs(next - now);
}

void LiveLoop::OnPoll(pc::EmulatedPc& machine, pc::PollPoint point) {
  point_ = point;
  if (point == pc::PollPoint::kBusy) {
    WhileBusy(machine);
    return;
  }
  // No picture and no event until the run is back where the session was: the program makes its
  // passes as fast as it can, every one of them.
  if (catch_up_.active() && CatchUpPoll(machine, point)) return;
  resumed_ = std::exchange(counted_, false);
  if (point == pc::PollPoint::kProgram && !resumed_) recorder_.Pass();
  if (!BeforePoll(machine, point)) return;
  if (point == pc::PollPoint::kService && !waited_for_key_) {
    waited_for_key_ = true;
    // What the program wrote before it waits is shown before anyone is told it waits.
    ShowIfChanged(machine);
    if (key_wait_) key_wait_(machine);
  }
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
  // Still nothing sent and no key down: the pass that follows changes nothing, and a catch-up
  // may leave it out.
  if (point == pc::PollPoint::kProgram && !resumed_ && !machine.keyboard().HasPending() &&
      !machine.stop_requested() && !AnyKeyDown())
    recorder_.Idle();
}

}  // namespace host
