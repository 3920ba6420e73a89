// The time a save costs with --watch: a new run of the program on the sample files caught up
// with a session, to the first frame shown. BM_CatchUp: sessions of held arrow keys, 1 second to
// 5 minutes at 70 passes a second, every pass made. BM_CatchUpHour: an hour as a window is used,
// a key held a tenth of the time (6 s of each minute, with the keyboard's typematic repeats),
// the rest idle at the watch's 40 looks a second; the idle passes change nothing and are left
// out, and the counters say how much the session's keys take in memory.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/common/live_loop.h"
#include "host/common/session_recorder.h"
#include "pc/emulator/dos/file_system.h"
#include "pc/emulator/emulated_pc.h"
#include "pc/emulator/hardware/keymap.h"
#include "viewer/program.h"

namespace {

constexpr uint64_t kPassesPerSecond = 70;

// A host with no display: it presents nothing and stops the run at the first interrupt point
// after the catch-up, as the next save would.
class Headless : public host::LiveLoop {
 public:
  Headless() : LiveLoop(host::FramePacer(false, 0), true) {}
  uint64_t presents = 0;

 private:
  void Present(bool) override { ++presents; }
  void DrainEvents(pc::EmulatedPc& machine, pc::PollPoint) override { machine.RequestStop(); }
  bool AnyKeyDown() const override { return false; }
  void WaitForEvent(uint64_t) override {}
  uint64_t NowNs() const override { return 0; }
  void SleepNs(uint64_t) override {}
};

// `seconds` of scrolling: each arrow held for 4 seconds in turn, Right, Down, Left, Up.
host::SessionRecorder HeldKeys(uint64_t seconds) {
  host::SessionRecorder session;
  const char* arrows[] = {"Right", "Down", "Left", "Up"};
  const uint64_t passes = seconds * kPassesPerSecond;
  const uint64_t hold = 4 * kPassesPerSecond;
  for (uint64_t pass = 1; pass <= passes; ++pass) {
    session.Pass();
    const pc::Key& key = *pc::FindKeyByName(arrows[(pass / hold) % 4]);
    if (pass % hold == 1) session.Record(pc::MakeBytes(key), false);
    if (pass % hold == 0) session.Record(pc::BreakBytes(key), false);
  }
  return session;
}

// One catch-up of a new run on the sample files with `session`, to its first frame; the passes
// it made.
uint64_t CatchUpOnce(const host::SessionRecorder& session, benchmark::State& state) {
  pc::Config config;
  config.file_system = pc::MakeHostFileSystem(TILEDEMO_DATA_DIR);
  config.standard_output = [](uint8_t) {};
  pc::EmulatedPc machine(config);
  Headless host;
  uint64_t made = 0;
  host.set_caught_up([&made](const host::LiveLoop::CatchUpTimes& t) { made = t.played; });
  host.CatchUpWith(session);
  machine.set_host(&host);
  viewer::RunProgram(machine);
  if (host.presents != 1) state.SkipWithError("the caught-up frame was not shown once");
  return made;
}

void BM_CatchUp(benchmark::State& state) {
  const host::SessionRecorder session = HeldKeys(static_cast<uint64_t>(state.range(0)));
  for (auto _ : state) CatchUpOnce(session, state);
  state.counters["passes"] = static_cast<double>(session.keys().passes());
  state.counters["per_pass"] = benchmark::Counter(
      static_cast<double>(session.keys().passes()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CatchUp)->Arg(1)->Arg(60)->Arg(300)->Unit(benchmark::kMillisecond);

// An hour: each minute an arrow (Right, Down, Left, Up in turn) held for 6 s at 70 passes a
// second, its make code repeated every 7 passes (10 a second), then 54 s with nothing down, 40
// passes a second, each marked as changing nothing, as the window marks them.
host::SessionRecorder Hour() {
  host::SessionRecorder session;
  const char* arrows[] = {"Right", "Down", "Left", "Up"};
  for (int minute = 0; minute < 60; ++minute) {
    const pc::Key& key = *pc::FindKeyByName(arrows[minute % 4]);
    for (uint64_t pass = 0; pass < 6 * kPassesPerSecond; ++pass) {
      session.Pass();
      if (pass % 7 == 0) session.Record(pc::MakeBytes(key), false);
    }
    session.Pass();
    session.Record(pc::BreakBytes(key), false);
    for (int pass = 0; pass < 54 * 40; ++pass) {
      session.Pass();
      session.Idle();
    }
  }
  return session;
}

void BM_CatchUpHour(benchmark::State& state) {
  const host::SessionRecorder session = Hour();
  uint64_t played = 0;
  for (auto _ : state) played = CatchUpOnce(session, state);
  state.counters["passes"] = static_cast<double>(session.keys().passes());
  state.counters["made"] = static_cast<double>(played);
  // The session as the loop holds it: its keys for the catch-up, and its key script.
  state.counters["key_bytes"] = static_cast<double>(session.keys().memory_bytes());
  state.counters["script_bytes"] = static_cast<double>(session.lines().capacity());
}
BENCHMARK(BM_CatchUpHour)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
