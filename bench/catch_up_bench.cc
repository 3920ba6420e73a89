// The time a save costs with --watch beyond the settle time: a new run of the program on the
// sample files caught up with a session of held arrow keys, every pass of the main loop made as
// it was, to the first frame shown. Sessions of 1 second to 5 minutes at 70 passes a second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/common/live_loop.h"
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
host::KeySession HeldKeys(uint64_t seconds) {
  host::KeySession session;
  const char* arrows[] = {"Right", "Down", "Left", "Up"};
  const uint64_t passes = seconds * kPassesPerSecond;
  const uint64_t hold = 4 * kPassesPerSecond;
  for (uint64_t pass = 1; pass <= passes; ++pass) {
    session.Pass();
    const pc::Key& key = *pc::FindKeyByName(arrows[(pass / hold) % 4]);
    if (pass % hold == 1) session.Record(pc::MakeBytes(key));
    if (pass % hold == 0) session.Record(pc::BreakBytes(key));
  }
  return session;
}

void BM_CatchUp(benchmark::State& state) {
  const host::KeySession session = HeldKeys(static_cast<uint64_t>(state.range(0)));
  for (auto _ : state) {
    pc::Config config;
    config.file_system = pc::MakeHostFileSystem(TILEDEMO_DATA_DIR);
    config.standard_output = [](uint8_t) {};
    pc::EmulatedPc machine(config);
    Headless host;
    host.CatchUpWith(session);
    machine.set_host(&host);
    viewer::RunProgram(machine);
    if (host.presents != 1) state.SkipWithError("the caught-up frame was not shown once");
  }
  state.counters["passes"] = static_cast<double>(session.passes());
  state.counters["per_pass"] = benchmark::Counter(
      static_cast<double>(session.passes()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CatchUp)->Arg(1)->Arg(60)->Arg(300)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
