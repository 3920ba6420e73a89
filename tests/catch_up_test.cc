// The live loop's catch-up: a run of the program on new files, sent the session's keys before
// the same passes, unseen, comes to the frame a replay of the new files draws after the same
// keys; a run that stops with a report keeps the session whole for the next one; and the
// session's recording itself.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/common/key_session.h"
#include "host/common/live_loop.h"
#include "host/common/session_recorder.h"
#include "host/headless/replay.h"
#include "pc/emulator/dos/memory_file_system.h"
#include "pc/emulator/emulated_pc.h"
#include "pc/emulator/hardware/keymap.h"
#include "tests/support/program_fixture.h"
#include "viewer/program.h"

namespace host {
namespace {

using testing_support::MapText;
using testing_support::SolidTile;

std::vector<uint8_t> Press(const char* key) { return pc::MakeBytes(*pc::FindKeyByName(key)); }
std::vector<uint8_t> Release(const char* key) { return pc::BreakBytes(*pc::FindKeyByName(key)); }

// A live host with no display: `keys` are sent at the interrupt points of the main loop they
// are keyed by (1 the first), and the run is stopped at `stop_at`, as a save stops it.
class TestLoop : public LiveLoop {
 public:
  TestLoop() : LiveLoop(FramePacer(false, 0), true) {}

  std::map<uint64_t, std::vector<uint8_t>> keys;
  uint64_t stop_at = 0;
  uint64_t presents = 0;
  uint64_t points = 0;  // interrupt points of the main loop this run saw after catch-up
  uint64_t catching_up_calls = 0;
  uint64_t clock_step_ns = 0;    // how far the clock moves each time it is read
  std::vector<uint8_t> on_busy;  // sent at the first busy point (a long read) of a run

  void NewRun() {
    points = 0;
    presents = 0;
  }

 private:
  void Present(bool) override { ++presents; }
  void DrainEvents(pc::EmulatedPc& machine, pc::PollPoint point) override {
    // A report's prompt waits until the next save stops it.
    if (point == pc::PollPoint::kService) machine.RequestStop();
    if (point != pc::PollPoint::kProgram || drained_at_ == points_seen_) return;
    drained_at_ = points_seen_;
    if (const auto it = keys.find(points); it != keys.end()) {
      SendKeys(machine, it->second);
      Track(it->second);
    }
    if (points == stop_at) machine.RequestStop();
  }
  bool BeforePoll(pc::EmulatedPc&, pc::PollPoint point) override {
    if (point == pc::PollPoint::kProgram) {
      ++points;
      ++points_seen_;
    }
    return true;
  }
  // Down from a key's make code to its break code, as the window's key tracker has it.
  bool AnyKeyDown() const override { return !down_.empty(); }
  void Track(const std::vector<uint8_t>& bytes) {
    for (const uint8_t b : bytes) {
      if (b == 0xE0) continue;
      if (b & 0x80) {
        down_.erase(b & 0x7F);
      } else {
        down_.insert(b);
      }
    }
  }
  void WaitForEvent(uint64_t) override {}
  uint64_t NowNs() const override { return now_ns_ += clock_step_ns; }
  void SleepNs(uint64_t) override {}
  void CatchingUp(uint64_t, uint64_t) override { ++catching_up_calls; }
  void WhileBusy(pc::EmulatedPc& machine) override {
    SendKeys(machine, on_busy);
    Track(on_busy);
    on_busy.clear();
  }

  std::set<uint8_t> down_;
  uint64_t points_seen_ = 0;
  uint64_t drained_at_ = 0;
  mutable uint64_t now_ns_ = 0;
};

std::shared_ptr<pc::MemoryFileSystem> Files(const std::string& map) {
  auto fs = std::make_shared<pc::MemoryFileSystem>();
  fs->Add("map1.map", map);
  fs->Add("grass.nen", SolidTile(2));
  fs->Add("water.nen", SolidTile(1));
  return fs;
}

// Grass with a water border and a water diagonal; the other map the same with the two swapped.
std::string MapA() {
  return MapText([](int c, int r) { return c == 0 || r == 0 || c == r ? 2 : 1; });
}
std::string MapB() {
  return MapText([](int c, int r) { return c == 0 || r == 0 || c == r ? 1 : 2; });
}

std::vector<uint8_t> Screen(const pc::EmulatedPc& machine) {
  const std::span<const uint8_t> raw = machine.memory().Raw();
  const uint32_t at = pc::Memory::Linear(pc::kVideoSegment, 0);
  return {raw.begin() + at, raw.begin() + at + 64000};
}

// Runs the program in the loop on `files` until it ends; the screen as it was then, and in
// `memory` the whole of the PC's memory.
std::vector<uint8_t> RunLive(TestLoop& loop, std::shared_ptr<pc::FileSystem> files,
                             int* exit_code = nullptr, std::vector<uint8_t>* memory = nullptr) {
  pc::Config config;
  config.file_system = std::move(files);
  config.standard_output = [](uint8_t) {};
  config.console = true;  // as in the window: a report's prompt waits for its key
  pc::EmulatedPc machine(config);
  machine.set_host(&loop);
  loop.NewRun();
  const int code = viewer::RunProgram(machine);
  if (exit_code) *exit_code = code;
  if (memory) memory->assign(machine.memory().Raw().begin(), machine.memory().Raw().end());
  return Screen(machine);
}

// The replay's screen on `files` after `script`, once its passes are made.
std::vector<uint8_t> RunReplay(std::shared_ptr<pc::FileSystem> files, const std::string& script) {
  std::istringstream in(script);
  std::string error;
  std::optional<std::vector<ScriptLine>> lines = ParseScript(in, {}, error);
  EXPECT_TRUE(lines) << error;
  if (!lines) return {};
  pc::Config config;
  config.file_system = std::move(files);
  config.standard_output = [](uint8_t) {};
  pc::EmulatedPc machine(config);
  uint64_t total = 0;
  for (const ScriptLine& line : *lines) total += line.passes;
  std::vector<uint8_t> screen;
  ReplayHost host(std::move(*lines));
  // The screen once the script's passes are made, before its closing Esc is taken.
  host.set_frame_observer([&](const pc::EmulatedPc& m, uint64_t passes) {
    if (passes == total && screen.empty()) screen = Screen(m);
  });
  machine.set_host(&host);
  viewer::RunProgram(machine);
  return screen;
}

struct Session {
  const char* name;
  std::map<uint64_t, std::vector<uint8_t>> keys;  // at the main loop's interrupt point
  uint64_t stop_at;
  const char* script;  // the same keys as the loop writes them down, a replay's key script
};

// Right's bytes are E0 4D, its release's E0 CD; Down's E0 50 and E0 D0; Left's E0 4B.
std::vector<Session> Sessions() {
  return {
      {"no key at all", {}, 5, "run 4\n"},
      {"Right held to the stop", {{3, Press("Right")}}, 40, "run 2\nbytes E0 4D\nrun 37\n"},
      {"Right, then Down, let go",
       {{1, Press("Right")}, {20, Release("Right")}, {22, Press("Down")}, {30, Release("Down")}},
       60,
       "bytes E0 4D\nrun 19\nbytes E0 CD\nrun 2\nbytes E0 50\nrun 8\nbytes E0 D0\nrun 30\n"},
      {"Left past the map's edge", {{2, Press("Left")}}, 30, "run 1\nbytes E0 4B\nrun 28\n"},
  };
}

TEST(CatchUpTest, NewFilesComeToTheReplaysFrameAfterTheSameKeys) {
  for (const Session& s : Sessions()) {
    SCOPED_TRACE(s.name);
    TestLoop loop;
    loop.keys = s.keys;
    loop.stop_at = s.stop_at;
    const std::vector<uint8_t> old_screen = RunLive(loop, Files(MapA()));
    EXPECT_EQ(loop.recording().Script(), s.script) << "the key script, line by line";
    EXPECT_EQ(old_screen, RunReplay(Files(MapA()), s.script)) << "the live run itself";

    loop.CatchUpWith(loop.TakeSession());
    loop.keys.clear();
    loop.stop_at = 1;  // the first point after the catch-up, before any pass of its own
    const std::vector<uint8_t> new_screen = RunLive(loop, Files(MapB()));
    EXPECT_EQ(new_screen, RunReplay(Files(MapB()), s.script));
    EXPECT_NE(new_screen, old_screen);
    EXPECT_EQ(loop.presents, 1u) << "only the caught-up picture is shown";
    EXPECT_EQ(loop.recording().Script(), s.script) << "the caught-up run's script is the session's";
  }
}

TEST(CatchUpTest, ABrokenRunKeepsTheSessionForTheNextOne) {
  const Session s = Sessions()[2];
  TestLoop loop;
  loop.keys = s.keys;
  loop.stop_at = s.stop_at;
  RunLive(loop, Files(MapA()));

  // The broken map stops with a report, whose prompt the next save answers; nothing is caught up.
  loop.CatchUpWith(loop.TakeSession());
  loop.keys.clear();
  loop.stop_at = 0;
  int exit_code = 0;
  RunLive(loop, Files("1,1,x\r\n"), &exit_code);
  EXPECT_EQ(exit_code, 1);
  EXPECT_FALSE(loop.catching_up());
  // The broken run's own script starts empty (its prompt was answered by the save); the
  // session's stays whole beside it.
  EXPECT_EQ(loop.recording().Script(), "");

  loop.CatchUpWith(loop.TakeSession());
  loop.stop_at = 1;
  EXPECT_EQ(RunLive(loop, Files(MapB())), RunReplay(Files(MapB()), s.script));
  EXPECT_EQ(loop.recording().Script(), s.script);
}

TEST(CatchUpTest, LaterKeysAddToTheCaughtUpSession) {
  TestLoop loop;
  loop.keys = {{1, Press("Right")}};
  loop.stop_at = 10;
  RunLive(loop, Files(MapA()));
  // The caught-up run goes on with keys of its own, then a second save.
  loop.CatchUpWith(loop.TakeSession());
  loop.keys = {{5, Release("Right")}, {6, Press("Down")}};
  loop.stop_at = 15;
  RunLive(loop, Files(MapB()));
  loop.CatchUpWith(loop.TakeSession());
  loop.keys.clear();
  loop.stop_at = 1;
  // Points after a catch-up count from its last one: 10 before, then 4 more passes of Right.
  const char* script = "bytes E0 4D\nrun 13\nbytes E0 CD\nrun 1\nbytes E0 50\nrun 9\n";
  EXPECT_EQ(RunLive(loop, Files(MapA())), RunReplay(Files(MapA()), script));
  EXPECT_EQ(loop.recording().Script(), script);
}

// The bytes a catch-up sends at each interrupt point it makes, to its end.
std::vector<std::vector<uint8_t>> PlayBack(CatchUp& catch_up) {
  std::vector<uint8_t> scratch;
  std::vector<std::vector<uint8_t>> sent;
  while (catch_up.active()) {
    const std::vector<uint8_t>* bytes = catch_up.Next(scratch);
    sent.push_back(bytes ? *bytes : std::vector<uint8_t>{});
  }
  return sent;
}

TEST(KeySessionTest, BytesAreKeptByTheirInterruptPoint) {
  KeySession session;
  session.Record({0x01});  // before the first point
  session.Pass();
  session.Record({0x02});
  session.Record({0x03});
  session.Record({});
  session.Pass();
  session.Pass();
  session.Record({0x04});
  ASSERT_EQ(session.key_count(), 3u);
  EXPECT_EQ(session.key_pass(0), 0u);
  EXPECT_EQ(session.key_pass(1), 1u);
  const std::span<const uint8_t> second = session.key_bytes(1);
  EXPECT_EQ(std::vector<uint8_t>(second.begin(), second.end()), (std::vector<uint8_t>{0x02, 0x03}));
  EXPECT_EQ(session.key_pass(2), 3u);

  CatchUp catch_up(session);
  const std::vector<std::vector<uint8_t>> sent = PlayBack(catch_up);
  EXPECT_EQ(sent, (std::vector<std::vector<uint8_t>>{{0x01, 0x02, 0x03}, {}, {0x04}}));
}

TEST(KeySessionTest, PassesThatChangeNothingAreLeftOutOfTheCatchUp) {
  // Points 1-10; 2-4 and 7-9 idle, and 6 marked idle until a byte came at it.
  KeySession session;
  for (uint64_t point = 1; point <= 10; ++point) {
    session.Pass();
    if (point == 1) session.Record({0x01});
    if ((point >= 2 && point <= 4) || (point >= 6 && point <= 9)) session.Idle();
    if (point == 6) session.Record({0x06});
    if (point == 10) session.Record({0x0A});
  }
  EXPECT_EQ(session.idle_passes(), 6u);
  for (const uint64_t p : {2, 3, 4, 7, 8, 9}) EXPECT_TRUE(session.idle(p)) << p;
  for (const uint64_t p : {1, 5, 6, 10}) EXPECT_FALSE(session.idle(p)) << p;
  CatchUp catch_up(session);
  const std::vector<std::vector<uint8_t>> sent = PlayBack(catch_up);
  // The run makes points 1, 5, 6 and 10 of the session.
  EXPECT_EQ(sent, (std::vector<std::vector<uint8_t>>{{0x01}, {}, {0x06}, {0x0A}}));
  EXPECT_EQ(catch_up.passes_done(), 10u);
}

// The session's keys at the same points, with no pass marked as changing nothing.
SessionRecorder EveryPass(const KeySession& session) {
  SessionRecorder every;
  size_t key = 0;
  for (uint64_t point = 0; point <= session.passes(); ++point) {
    if (point > 0) every.Pass();
    for (; key < session.key_count() && session.key_pass(key) == point; ++key) {
      const std::span<const uint8_t> bytes = session.key_bytes(key);
      every.Record({bytes.begin(), bytes.end()}, false);
    }
  }
  return every;
}

// A live run with Right held from the first point to `stop_at`, then a save: the loop catches
// the next run up with that session and stops it at its first point of its own.
void HoldRightThenSave(TestLoop& loop, uint64_t stop_at) {
  loop.keys = {{1, Press("Right")}};
  loop.stop_at = stop_at;
  RunLive(loop, Files(MapA()));
  loop.CatchUpWith(loop.TakeSession());
  loop.keys.clear();
  loop.stop_at = 1;
}

TEST(CatchUpTest, AKeyTakenDuringACatchUpComesAtItsEndAndIsTheSessions) {
  // Right held for 9 passes; the new map, 300,000 blanks before its items, is read in pieces,
  // and Down pressed during that read, while the catch-up is going on, must not reach the
  // program among the session's keys (Down before Right would scroll down instead).
  TestLoop loop;
  HoldRightThenSave(loop, 10);
  loop.on_busy = Press("Down");
  const std::vector<uint8_t> screen = RunLive(loop, Files(std::string(300000, ' ') + MapB()));
  EXPECT_TRUE(loop.on_busy.empty()) << "no busy point in the read";
  EXPECT_EQ(screen, RunReplay(Files(MapB()), "bytes E0 4D\nrun 9\n"));
  const SessionRecorder recorder = loop.TakeSession();
  EXPECT_EQ(recorder.Script(), "bytes E0 4D\nrun 9\nbytes E0 50\n");
  const KeySession& session = recorder.keys();
  ASSERT_GT(session.key_count(), 0u);
  const std::span<const uint8_t> last = session.key_bytes(session.key_count() - 1);
  EXPECT_EQ(std::vector<uint8_t>(last.begin(), last.end()), Press("Down"));
  EXPECT_EQ(session.key_pass(session.key_count() - 1), 10u) << "at the point the catch-up ended";
}

TEST(CatchUpTest, IdleStretchesCostNothingAndLeaveThePcAsEveryPassWould) {
  // Right held, let go, a long wait with nothing down, then Down: as a window left alone for
  // minutes between two scrolls. The catch-up that leaves the idle passes out ends with the
  // whole emulated PC as the one that makes every pass: memory, screen and palette.
  TestLoop loop;
  loop.keys = {
      {1, Press("Right")}, {20, Release("Right")}, {3000, Press("Down")}, {3010, Release("Down")}};
  loop.stop_at = 3020;
  RunLive(loop, Files(MapA()));
  const SessionRecorder session = loop.TakeSession();
  EXPECT_GT(session.keys().idle_passes(), 2900u);
  std::vector<std::vector<uint8_t>> memories;
  std::vector<uint64_t> played;
  for (const SessionRecorder& s : {session, EveryPass(session.keys())}) {
    loop.set_caught_up([&played](const LiveLoop::CatchUpTimes& t) { played.push_back(t.played); });
    loop.CatchUpWith(s);
    loop.keys.clear();
    loop.stop_at = 1;
    std::vector<uint8_t> memory;
    RunLive(loop, Files(MapB()), nullptr, &memory);
    memories.push_back(std::move(memory));
    loop.TakeSession();
  }
  EXPECT_TRUE(memories[0] == memories[1]) << "the same emulated PC";
  ASSERT_EQ(played.size(), 2u);
  EXPECT_LT(played[0], 100u);
  EXPECT_EQ(played[1], 3020u);
}

TEST(CatchUpTest, ALongCatchUpSaysSoAndStillRunsEveryPass) {
  TestLoop loop;
  HoldRightThenSave(loop, 5000);
  loop.clock_step_ns = 100'000'000;  // a slow machine: each look at the clock finds 0.1 s gone
  const std::vector<uint8_t> screen = RunLive(loop, Files(MapB()));
  EXPECT_GT(loop.catching_up_calls, 0u);
  EXPECT_EQ(screen, RunReplay(Files(MapB()), "bytes E0 4D\nrun 4999\n"));
}

}  // namespace
}  // namespace host
