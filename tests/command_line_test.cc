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

namespace {

namespace fs = std::filesystem;

struct Result {
  int exit_code = -1;
  std::string out, err;
};

// Runs `program` with `args` in an empty folder, standard input empty and no display.
Result RunProgram(const std::string& program, const std::string& args, const fs::path& folder) {
  const fs::path out = folder / "stdout", err = folder / "stderr";
  const std::string command = "cd '" + folder.string() +
                              "' && env -u DISPLAY -u WAYLAND_DISPLAY '" + program + "' " + args +
                              " </dev/null >'" + out.string() + "' 2>'" + err.string() + "'";
  const int status = std::system(command.c_str());
  Result r;
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  auto slurp = [](const fs::path& p) {
    std::string text;
    if (std::FILE* f = std::fopen(p.c_str(), "rb")) {
      std::array<char, 4096> buffer;
      size_t n;
      while ((n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0)
        text.append(buffer.data(), n);
      std::fclose(f);
    }
    return text;
  };
  r.out = slurp(out);
  r.err = slurp(err);
  fs::remove(out);
  fs::remove(err);
  return r;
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
  CommandLineTest() {
    folder_ = fs::temp_directory_path() / ("command_line_test_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  ~CommandLineTest() override { fs::remove_all(folder_); }
  fs::path folder_;
};

TEST_F(CommandLineTest, HelpVersionAndUnknownOptions) {
  for (const Program& p : Programs()) {
    SCOPED_TRACE(p.name);
    const Result help = RunProgram(p.path, "--help", folder_);
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_EQ(help.out.rfind(std::string("usage: ") + p.name, 0), 0u) << help.out;
    EXPECT_GT(help.out.size(), 100u) << "the help says more than the usage line";
    EXPECT_EQ(help.err, "");

    const Result version = RunProgram(p.path, "--version", folder_);
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.out, std::string(p.name) + " 1.0\n");

    const Result bogus = RunProgram(p.path, "--bogus", folder_);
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

#ifdef TILEDEMO_VIEWER_PATH
TEST_F(CommandLineTest, ViewerWithoutDisplaySaysSoAndNeverStarts) {
  const Result r = RunProgram(TILEDEMO_VIEWER_PATH, "", folder_);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "tiledemo: cannot open a window (no display); tiledemo-replay runs the program "
            "without one\n");
}

TEST_F(CommandLineTest, ViewerFolderThatCannotBeEntered) {
  const Result r = RunProgram(TILEDEMO_VIEWER_PATH, "no-such-folder", folder_);
  EXPECT_EQ(r.exit_code, 66);
  EXPECT_EQ(r.err.rfind("tiledemo: no-such-folder: ", 0), 0u) << r.err;
}
#endif

}  // namespace
