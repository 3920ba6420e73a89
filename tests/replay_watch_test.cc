// tiledemo-replay --watch: a save between two parts of a script read from a pipe starts the
// program again on the saved files, brought back to the same pass, and the rest of the script
// goes on there: its shot is the replay's of the new files after the whole script's keys. A save
// whose files stop the program holds the script until the save that mends them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadWholeFile;
using testing_support::RunProgram;
using testing_support::WriteWholeFile;

// A script written with printf's \\n as the lines of a file.
std::string Lines(std::string text) {
  for (size_t at; (at = text.find("\\n")) != std::string::npos;) text.replace(at, 2, "\n");
  return text;
}

class ReplayWatchTest : public ::testing::Test {
 protected:
  ReplayWatchTest() {
    for (const char* folder : {"run", "new", "expected"}) fs::create_directories(root_ / folder);
    const fs::path data = fs::path(TILEDEMO_SOURCE_DIR) / "data";
    for (const char* name : {"map1.map", "grass.nen", "water.nen"}) {
      fs::copy_file(data / name, root_ / "run" / name);
      fs::copy_file(data / name, root_ / "new" / name);
    }
    // Grass and water change places in the map.
    std::string map = ReadWholeFile(data / "map1.map");
    for (char& c : map) c = c == '1' ? '2' : c == '2' ? '1' : c;
    WriteWholeFile(root_ / "new" / "map1.map", map);
  }

  testing_support::ScratchFolder scratch_{"replay_watch_test"};
  const fs::path root_ = scratch_.path();
};

TEST_F(ReplayWatchTest, ASaveBetweenLinesGivesTheNewFilesAtTheSamePass) {
  const struct {
    const char* name;
    const char* save;  // a shell command in the watched folder
    const char* before;
    const char* after;
    const char* whole;  // the whole script, for the replay of the new files
  } cases[] = {
      {"a map renamed into place", "cp ../new/map1.map .m && mv .m map1.map",
       "press Right\\nrun 70\\n", "run 1\\nshot ../got.png\\n",
       "press Right\\nrun 71\\nshot ../want.png\\n"},
      {"a map written in place, in the middle of a key's hold", "cat ../new/map1.map >map1.map",
       "press Down\\nrun 30\\n", "run 10\\nrelease Down\\npress Left\\nrun 5\\nshot ../got.png\\n",
       "press Down\\nrun 40\\nrelease Down\\npress Left\\nrun 5\\nshot ../want.png\\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(root_ / "got.png");
    fs::copy_file(fs::path(TILEDEMO_SOURCE_DIR) / "data" / "map1.map", root_ / "run" / "map1.map",
                  fs::copy_options::overwrite_existing);
    // The save comes while the replay waits for its next line, from a FIFO.
    const std::string writer = std::string("{ printf '") + c.before + "'; sleep 0.3; " + c.save +
                               "; sleep 0.05; printf '" + c.after + "'; } >../script &";
    const auto r =
        RunProgram(root_ / "run", "rm -f ../script && mkfifo ../script && { " + writer + " } && '" +
                                      TILEDEMO_REPLAY_PATH + "' --watch ../script");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("changed"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("caught up"), std::string::npos) << r.err;
    WriteWholeFile(root_ / "whole.txt", Lines(c.whole));
    const auto want =
        RunProgram(root_ / "new", std::string("'") + TILEDEMO_REPLAY_PATH + "' ../whole.txt");
    ASSERT_EQ(want.exit_code, 0) << want.err;
    EXPECT_EQ(ReadWholeFile(root_ / "got.png"), ReadWholeFile(root_ / "want.png"));
  }
}

TEST_F(ReplayWatchTest, ABrokenSaveWaitsForTheSaveThatMendsIt) {
  // A map cut short stops the program with a report; the script's next line comes while it is
  // shown and must wait for the mend, not answer the report's prompt. With --console the
  // report's prompt waits for a key, without it the program ends: both wait for the mend, and
  // both say which file stopped it.
  WriteWholeFile(root_ / "whole.txt", "press Right\nrun 41\nshot ../want.png\n");
  const auto want =
      RunProgram(root_ / "new", std::string("'") + TILEDEMO_REPLAY_PATH + "' ../whole.txt");
  ASSERT_EQ(want.exit_code, 0) << want.err;
  for (const std::string options : {"", "--console "}) {
    SCOPED_TRACE(options);
    fs::remove(root_ / "got.png");
    fs::copy_file(fs::path(TILEDEMO_SOURCE_DIR) / "data" / "map1.map", root_ / "run" / "map1.map",
                  fs::copy_options::overwrite_existing);
    const std::string writer =
        "{ printf 'press Right\\nrun 40\\n'; sleep 0.3; head -c 100 ../new/map1.map >map1.map; "
        "sleep 0.4; printf 'run 1\\n'; sleep 0.3; cp ../new/map1.map .m && mv .m map1.map; "
        "sleep 0.05; printf 'shot ../got.png\\n'; } >../script &";
    const auto r =
        RunProgram(root_ / "run", "rm -f ../script && mkfifo ../script && { " + writer + " } && '" +
                                      TILEDEMO_REPLAY_PATH + "' --watch " + options + "../script");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("map1.map in "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("waits for the save that mends them"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("caught up"), std::string::npos) << r.err;
    EXPECT_EQ(ReadWholeFile(root_ / "got.png"), ReadWholeFile(root_ / "want.png"));
  }
}

TEST_F(ReplayWatchTest, WithoutASaveTheRunIsTheReplaysOwn) {
  WriteWholeFile(root_ / "got.txt", "press Right\nrun 9\nshot ../got.png\n");
  WriteWholeFile(root_ / "want.txt", "press Right\nrun 9\nshot ../want.png\n");
  const std::string replay = std::string("'") + TILEDEMO_REPLAY_PATH + "'";
  const auto r = RunProgram(root_ / "run", replay + " --watch ../got.txt");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  ASSERT_EQ(RunProgram(root_ / "run", replay + " ../want.txt").exit_code, 0);
  EXPECT_EQ(ReadWholeFile(root_ / "got.png"), ReadWholeFile(root_ / "want.png"));
  EXPECT_FALSE(ReadWholeFile(root_ / "got.png").empty());
}

}  // namespace
