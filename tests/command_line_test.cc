// Every program's command line: --help and --version end at once with exit 0, an option it does
// not know gives two lines on standard error and exit 64, and nothing runs or is written.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "gfx/simd_level.h"
#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;

using testing_support::ProgramResult;

// Runs `program` with `args` in an empty folder, standard input empty and no display, with the
// environment's further `assignments` (NAME=VALUE ...).
ProgramResult RunProgram(const std::string& program, const std::string& args,
                         const fs::path& folder, const std::string& assignments = "") {
  return testing_support::RunProgram(
      folder, "env -u DISPLAY -u WAYLAND_DISPLAY " + assignments + " '" + program + "' " + args);
}

struct Program {
  const char* name;
  const char* path;
};

std::vector<Program> Programs() {
  std::vector<Program> programs = {{"tiledemo-replay", TILEDEMO_REPLAY_PATH},
                                   {"tiledemo-gfx-demo", TILEDEMO_GFX_DEMO_PATH},
                                   {"tiledemo-assets", TILEDEMO_ASSETS_PATH}};
#ifdef TILEDEMO_VIEWER_PATH
  programs.push_back({"tiledemo", TILEDEMO_VIEWER_PATH});
#endif
  return programs;
}

class CommandLineTest : public ::testing::Test {
 protected:
  testing_support::ScratchFolder scratch_{"command_line_test"};
  const fs::path folder_ = scratch_.path();
};

TEST_F(CommandLineTest, HelpVersionAndUnknownOptions) {
  for (const Program& p : Programs()) {
    SCOPED_TRACE(p.name);
    const ProgramResult help = RunProgram(p.path, "--help", folder_);
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_EQ(help.out.rfind(std::string("usage: ") + p.name, 0), 0u) << help.out;
    EXPECT_GT(help.out.size(), 100u) << "the help says more than the usage line";
    EXPECT_EQ(help.out.find('{'), std::string::npos) << "a file name left out: " << help.out;
    EXPECT_EQ(help.err, "");

    const ProgramResult version = RunProgram(p.path, "--version", folder_);
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.out, std::string(p.name) + " 1.0\n");

    const ProgramResult bogus = RunProgram(p.path, "--bogus", folder_);
    EXPECT_EQ(bogus.exit_code, 64);
    EXPECT_EQ(bogus.out, "");
    const std::string first_lines =
        std::string(p.name) + ": unknown option --bogus\nusage: " + p.name;
    EXPECT_EQ(bogus.err.rfind(first_lines, 0), 0u) << bogus.err;
    EXPECT_EQ(std::count(bogus.err.begin(), bogus.err.end(), '\n'), 2) << bogus.err;

    // None of them ran: no picture, no file of any kind.
    EXPECT_TRUE(fs::is_empty(folder_));
  }
}

// TILEDEMO_SIMD picks the keyed blend of the programs that draw: every level this processor has
// draws the same shot, and a name that is no level, or a level it lacks, stops the program
// before it runs with exit 64 and a line that says so.
TEST_F(CommandLineTest, TheSimdLevelFromTheEnvironment) {
  const std::string data = std::string(TILEDEMO_SOURCE_DIR) + "/data/";
  for (const char* name : {"map1.map", "grass.nen", "water.nen"})
    fs::copy_file(data + name, folder_ / name);
  testing_support::WriteWholeFile(folder_ / "script", "press Right\nrun 9\nshot - \n");
  std::string first_shot;
  for (const gfx::SimdLevel level : gfx::kSimdLevels) {
    if (!gfx::HasSimdLevel(level)) continue;
    SCOPED_TRACE(gfx::SimdLevelName(level));
    const ProgramResult run = RunProgram(TILEDEMO_REPLAY_PATH, "script", folder_,
                                         std::string("TILEDEMO_SIMD=") + gfx::SimdLevelName(level));
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out.rfind("\x89PNG", 0), 0u);
    if (first_shot.empty()) first_shot = run.out;
    EXPECT_EQ(run.out, first_shot) << "every level draws the same frame";
  }
  const char* lacking = nullptr;  // a level of another processor
  for (const gfx::SimdLevel level : gfx::kSimdLevels) {
    if (!gfx::HasSimdLevel(level)) lacking = gfx::SimdLevelName(level);
  }
  ASSERT_NE(lacking, nullptr);
  struct Case {
    std::string value, why;
  } cases[] = {
      {"bogus", "TILEDEMO_SIMD=bogus names no SIMD level"},
      {lacking, std::string("TILEDEMO_SIMD=") + lacking + ": this processor or build lacks"},
  };
  for (const Case& k : cases) {
    for (const Program& p : Programs()) {
      if (std::string(p.name) == "tiledemo-assets") continue;  // it draws nothing
      SCOPED_TRACE(std::string(p.name) + " " + k.value);
      const ProgramResult run = RunProgram(p.path, "script", folder_, "TILEDEMO_SIMD=" + k.value);
      EXPECT_EQ(run.exit_code, 64);
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err.rfind(std::string(p.name) + ": " + k.why, 0), 0u) << run.err;
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
  }
}

TEST_F(CommandLineTest, ShortHelpAndVersionAreTheLongOnes) {
  for (const Program& p : Programs()) {
    SCOPED_TRACE(p.name);
    const ProgramResult h = RunProgram(p.path, "-h", folder_);
    EXPECT_EQ(h.exit_code, 0);
    EXPECT_EQ(h.out, RunProgram(p.path, "--help", folder_).out);
    const ProgramResult v = RunProgram(p.path, "-V", folder_);
    EXPECT_EQ(v.exit_code, 0);
    EXPECT_EQ(v.out, std::string(p.name) + " 1.0\n");
  }
}

// --option=value is --option value; after -- every argument is an operand, even "--help" or one
// that begins with -; an option that takes no value refuses one.
TEST_F(CommandLineTest, ValuesAfterEqualsAndOperandsAfterDoubleDash) {
  const std::string data = std::string(TILEDEMO_SOURCE_DIR) + "/data/";
  for (const char* name : {"map1.map", "grass.nen", "water.nen"})
    fs::copy_file(data + name, folder_ / name);
  const struct {
    std::string program, args;
    int exit_code;
    std::string made;  // the file the run writes, or the start of its message
  } cases[] = {
      {TILEDEMO_REPLAY_PATH, "--map-out=codes.txt", 0, "codes.txt"},
      {TILEDEMO_REPLAY_PATH, "--free-memory=x", 64, "tiledemo-replay: --free-memory takes"},
      {TILEDEMO_REPLAY_PATH, "--console=yes", 64, "tiledemo-replay: --console takes no value"},
      {TILEDEMO_REPLAY_PATH, "-- --help", 66, "tiledemo-replay: cannot read script --help"},
      {TILEDEMO_GFX_DEMO_PATH, "-- -demo.png", 0, "-demo.png"},
      {TILEDEMO_ASSETS_PATH, "nen2png grass.nen --scale=2 -- -big.png", 0, "-big.png"},
      {TILEDEMO_ASSETS_PATH, "map2csv -- map1.map --help", 0, "--help"},
      {TILEDEMO_ASSETS_PATH, "nen2png grass.nen x.png --scale=", 64,
       "tiledemo-assets nen2png: --scale takes 1 to 64"},
#ifdef TILEDEMO_VIEWER_PATH
      {TILEDEMO_VIEWER_PATH, "-- -folder", 66, "tiledemo: -folder: "},
      {TILEDEMO_VIEWER_PATH, "--fullscreen=no", 64, "tiledemo: --fullscreen takes no value"},
      {TILEDEMO_VIEWER_PATH, "--watch=yes", 64, "tiledemo: --watch takes no value"},
      {TILEDEMO_VIEWER_PATH, "--map", 64, "tiledemo: --map takes a value"},
      {TILEDEMO_VIEWER_PATH, "--grass 3", 64, "tiledemo: --grass and --water go with --map"},
      {TILEDEMO_VIEWER_PATH, "--map level.tmx --water 0", 64, "tiledemo: --water takes a tile id"},
      {TILEDEMO_VIEWER_PATH, "--map level.tmx --grass=268435456", 64,
       "tiledemo: --grass takes a tile id"},
      // Without --watch no later save can mend a map that does not convert.
      {TILEDEMO_VIEWER_PATH, "--map missing.tmx", 65, "tiledemo: missing.tmx: "},
      {TILEDEMO_VIEWER_PATH, "--tiles map1.map", 65, "tiledemo: map1.map: "},
      {TILEDEMO_VIEWER_PATH, "--watch nowhere", 66, "tiledemo: nowhere: "},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const ProgramResult r = RunProgram(c.program, c.args, folder_);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    if (c.exit_code == 0) {
      EXPECT_TRUE(fs::exists(folder_ / c.made));
      fs::remove(folder_ / c.made);
    } else {
      EXPECT_EQ(r.err.rfind(c.made, 0), 0u) << r.err;
    }
  }
}

#ifdef TILEDEMO_VIEWER_PATH
TEST_F(CommandLineTest, ViewerWithoutDisplaySaysSoAndNeverStarts) {
  // No display named; one named that no server answers, with Wayland's runtime folder unset or
  // gone: only the program's own line, none from the display libraries before it.
  for (const char* environment :
       {"", "-u XDG_RUNTIME_DIR DISPLAY=:9999", "XDG_RUNTIME_DIR=/nonexistent DISPLAY=:9999"}) {
    SCOPED_TRACE(environment);
    const ProgramResult r = RunProgram(TILEDEMO_VIEWER_PATH, "", folder_, environment);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "tiledemo: cannot open a window (no display); tiledemo-replay runs the program "
              "without one\n");
  }
}

TEST_F(CommandLineTest, ViewerFolderThatCannotBeEntered) {
  const ProgramResult r = RunProgram(TILEDEMO_VIEWER_PATH, "no-such-folder", folder_);
  EXPECT_EQ(r.exit_code, 66);
  EXPECT_EQ(r.err.rfind("tiledemo: no-such-folder: ", 0), 0u) << r.err;
}
#endif

}  // namespace
