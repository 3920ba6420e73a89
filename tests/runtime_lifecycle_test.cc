// Start-up and termination of the runtime: the checks that end the program at once, the vectors
// taken over while it runs, and the interrupt vector table, the 8259 mask and Ctrl+Break checking
// put back exactly after every way the program can end.
#include <gtest/gtest.h>

#include <vector>

#include "pc/emulator/dos/dos.h"
#include "runtime/errors.h"
#include "tests/support/machine_state.h"
#include "tests/support/program_fixture.h"

namespace {

using testing_support::ProgramFixture;

using testing_support::MachineState;
using testing_support::SameMachineState;

// Runs the whole program on an emulated PC and checks what it leaves behind. Snapshot copies the
// state that the program must restore, and the tests take one before and one after a run and
// compare the two. ProgramFixture builds the machine from its config at the first call to
// machine(), so a test changes config first, then takes the snapshot, then runs. Another test
// stops at the first frame instead, to see the vectors while they are taken over.
MachineState Snapshot(pc::EmulatedPc& m) {
  MachineState state;
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
  for (int n = 0; n < 256; ++n) state.vectors[n] = m.GetVector(static_cast<uint8_t>(n));
  state.pic_mask = m.pic().mask();
  state.break_checking = m.dos().break_checking();
  state.video_mode = m.vga().mode();
  // The BIOS byte at 0040:0084 holds the number of rows less one, so 24 there means 25 rows.
  state.text_rows = static_cast<uint8_t>(m.memory().Read8(0x40, 0x84) + 1);
  return state;
}

// The map alternates the codes 1 and 2 like a chessboard: cell (0, 0) gets 1 and cell (0, 1) gets
// 2.
void AddFiles(ProgramFixture& f) {
  f.fs->Add("map1.map", testing_support::MapText([](int c, int r) { return 1 + (c + r) % 2; }));
  f.fs->Add("grass.nen", testing_support::SolidTile(2));
  f.fs->Add("water.nen", testing_support::SolidTile(1));
}

TEST(Termination, EveryEndingPutsTheMachineBack) {
  struct Case {
    const char* name;
    std::function<void(ProgramFixture&)> set_up;
    std::string script;
    int exit_code;
  } cases[] = {
      {"esc", AddFiles, "press Right\nrun 3\n", 0},
      {"missing map", [](ProgramFixture&) {}, "", 1},
      {"missing map on the console", [](ProgramFixture& f) { f.config.console = true; },
       "press A\n", 1},
      {"no vga",
       [](ProgramFixture& f) {
         AddFiles(f);
         f.config.has_vga = false;
       },
       "", 1},
      {"out of memory",
       [](ProgramFixture& f) {
         AddFiles(f);
         f.config.free_memory = 70079;
       },
       "", 1},
      {"bad tile",
       [](ProgramFixture& f) {
         AddFiles(f);
         // Adding a name again replaces its contents, so this overrides the good tile from
         // AddFiles. Five bytes are fewer than the seven that ImageFile writes ahead of a tile's
         // data.
         f.fs->Add("water.nen", "short");
       },
       "", 1},
      {"esc from 43 rows",
       [](ProgramFixture& f) {
         AddFiles(f);
         f.config.text_rows = 43;
       },
       "", 0},
      {"error from 50 rows", [](ProgramFixture& f) { f.config.text_rows = 50; }, "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramFixture f;
    c.set_up(f);
    f.machine().dos();  // build the machine before taking the snapshot
    // A start-up state that differs from the BIOS defaults, so that "put back" is visible.
    f.machine().SetVector(0x1C, {0x1111, 0x2222});
    // The running program keeps the old keyboard vector in EFh, so a value of its own here shows
    // whether that slot is restored too.
    f.machine().SetVector(0xEF, {0x3333, 0x4444});
    f.machine().Out(0x21, 0xBC);
    const MachineState before = Snapshot(f.machine());
    // Without this check a machine that ignored the 43 or 50 rows would still compare equal with
    // itself after the run.
    EXPECT_EQ(before.text_rows, f.config.text_rows);
    const auto run = f.RunScript(c.script);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.output;
    EXPECT_TRUE(SameMachineState(before, Snapshot(f.machine())));
    // This counts handles still open, not opens made, so an error path that skips a close fails
    // here.
    EXPECT_EQ(f.fs->open_count(), 0);
  }
}

TEST(Termination, ASignalEndsTheProgramAsEscDoes) {
  ProgramFixture f;
  AddFiles(f);
  const MachineState before = Snapshot(f.machine());
  struct StopHost : pc::Host {
    int polls = 0;
    void OnPoll(pc::EmulatedPc& m, pc::PollPoint) override {
      // The count rises before the test, so the stop is requested during the third poll.
      if (++polls == 3) m.RequestStop();
    }
  } host;
  f.machine().set_host(&host);
  EXPECT_EQ(f.program().Run(), 0);
  // A count still at 3 shows that the program does not poll again once the stop is requested.
  EXPECT_EQ(host.polls, 3);
  EXPECT_TRUE(SameMachineState(before, Snapshot(f.machine())));
}

TEST(Startup, VectorsWhileTheProgramRuns) {
  ProgramFixture f;
  AddFiles(f);
  // The old vectors must be read before start-up replaces them.
  const pc::FarAddress int8 = f.machine().GetVector(0x08);
  const pc::FarAddress int9 = f.machine().GetVector(0x09);
  const pc::FarAddress int24 = f.machine().GetVector(0x24);
  f.StartToFirstFrame();
  pc::EmulatedPc& m = f.machine();
  // The handlers that were displaced from 09h and 08h stay reachable through EFh and F0h.
  EXPECT_EQ(m.GetVector(0xEF), int9);
  EXPECT_EQ(m.GetVector(0xF0), int8);
  EXPECT_EQ(m.GetVector(0x09),
            (pc::FarAddress{f.program().runtime().module_code_segment(), 0x0400}));
  const uint16_t rt = f.program().runtime().runtime_code_segment();
  EXPECT_EQ(m.GetVector(0x00).segment, rt);
  EXPECT_EQ(m.GetVector(0x04).segment, rt);
  EXPECT_EQ(m.GetVector(0x24).segment, rt);
  EXPECT_NE(m.GetVector(0x24), int24);
  EXPECT_FALSE(m.dos().break_checking());
  EXPECT_EQ(m.vga().mode(), 0x13);
}

TEST(Startup, ChecksThatEndTheProgramAtOnce) {
  struct Case {
    const char* name;
    std::function<void(ProgramFixture&)> set_up;
    std::string output;
  } cases[] = {
      {"DOS 1", [](ProgramFixture& f) { f.config.dos_major = 1; }, ""},
      {"DOS 2.0",
       [](ProgramFixture& f) {
         // Version 2.0 lies just below the 2.10 that the message asks for.
         f.config.dos_major = 2;
         f.config.dos_minor = 0;
       },
       "\r\nRequires DOS 2.10 or later\r\n"},
      {"arena trashed",
       [](ProgramFixture& f) { f.machine().dos().set_arena_state(pc::Dos::ArenaState::kTrashed); },
       "\r\nDOS memory-arena error\r\n"},
      {"bad block",
       [](ProgramFixture& f) {
         f.machine().dos().set_arena_state(pc::Dos::ArenaState::kInvalidBlock);
       },
       "\r\nFar heap corrupt\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramFixture f;
    // This precedes set_up because two of the cases call machine() there, which builds the machine
    // from config.
    f.config.console = true;  // no prompt even on the console
    AddFiles(f);
    c.set_up(f);
    const MachineState before = Snapshot(f.machine());
    const auto run = f.RunScript("");
    // The whole output is compared, so a prompt or any further text after the message would fail.
    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(SameMachineState(before, Snapshot(f.machine())));
  }
}

TEST(Errors, NumbersWithoutATextAreUnprintable) {
  EXPECT_EQ(runtime::ErrorMessage(runtime::kInputPastEndOfFile), "Input past end of file");
  EXPECT_EQ(runtime::ErrorMessage(999), "Unprintable error");
}

}  // namespace
