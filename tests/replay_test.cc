// tiledemo-replay as users and scripts run it: golden frames of the sample data compared pixel
// for pixel, the options that reach the emulated PC, the map dump, and usage errors.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "pc/emulator/hardware/vga.h"
#include "tests/support/golden.h"
#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;

using Result = testing_support::ProgramResult;

class ReplayTest : public ::testing::Test {
 protected:
  ReplayTest() {
    dir_ = fs::temp_directory_path() /
           ("replay_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    for (const char* name : {"map1.map", "grass.nen", "water.nen"})
      fs::copy_file(fs::path(TILEDEMO_SOURCE_DIR) / "data" / name, dir_ / name);
  }
  ~ReplayTest() override { fs::remove_all(dir_); }

  // Runs tiledemo-replay in the test's folder with `args`, the script on standard input, and
  // `prefix` (shell commands, variable assignments) before it.
  Result Replay(const std::string& args, const std::string& script = "",
                const std::string& prefix = "") {
    Write("script.txt", script);
    return testing_support::RunProgram(
        dir_, prefix + " '" + std::string(TILEDEMO_REPLAY_PATH) + "' " + args,
        (dir_ / "script.txt").string());
  }
  void Write(const std::string& name, const std::string& data) {
    testing_support::WriteWholeFile(dir_ / name, data);
  }
  std::string Read(const std::string& name) { return testing_support::ReadWholeFile(dir_ / name); }

  fs::path dir_;
};

TEST_F(ReplayTest, GoldenFramesOfTheSampleData) {
  const Result r = Replay("-",
                          "shot first.png\n"
                          "press Right\nrun 40\nshot right40.png\nrelease Right\n"
                          "press Down\nrun 500\nshot bottom.png\nrelease Down\n"
                          "palette palette.bin\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  // The shots say how tall their pixels are: a pHYs chunk of 6 pixels a unit across, 5 down.
  const std::string png = Read("first.png");
  const size_t at = png.find("pHYs");
  ASSERT_NE(at, std::string::npos);
  EXPECT_LT(at, png.find("IDAT"));
  EXPECT_EQ(png.substr(at + 4, 9), std::string("\0\0\0\x06\0\0\0\x05\0", 9));
  for (const char* name : {"first.png", "right40.png", "bottom.png"}) {
    testing_support::RgbImage shot;
    std::string error;
    ASSERT_TRUE(testing_support::ReadPng((dir_ / name).string(), shot, error)) << error;
    EXPECT_TRUE(testing_support::MatchesGoldenFrame(name, shot));
  }
  EXPECT_EQ(Read("palette.bin").size(), 768u);
  if (testing_support::UpdatingGoldenFrames())
    GTEST_SKIP() << "golden frames rewritten, not compared";
}

// The chunks of a PNG by type, IDAT's joined; empty when the bytes are no PNG.
std::vector<std::pair<std::string, std::string>> PngChunks(const std::string& png) {
  std::vector<std::pair<std::string, std::string>> chunks;
  if (png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return chunks;
  for (size_t at = 8; at + 12 <= png.size();) {
    const auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(png[i])); };
    const uint32_t size = byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
    std::string type = png.substr(at + 4, 4), body = png.substr(at + 8, size);
    if (!chunks.empty() && type == "IDAT" && chunks.back().first == "IDAT")
      chunks.back().second += body;
    else
      chunks.emplace_back(std::move(type), std::move(body));
    at += 12 + size;
  }
  return chunks;
}

std::string Inflate(const std::string& data, size_t size) {
  std::string out(size + 1, '\0');
  uLongf length = out.size();
  if (uncompress(reinterpret_cast<Bytef*>(out.data()), &length,
                 reinterpret_cast<const Bytef*>(data.data()), data.size()) != Z_OK)
    return "";
  out.resize(length);
  return out;
}

TEST_F(ReplayTest, ShotsAreTheScreensIndicesUnderTheDacsColoursUnfiltered) {
  // A palette picture, not RGB: video memory's bytes are the indices (the default palette's
  // eight blacks at 248-255 stay apart), the DAC the palette, and no row is filtered.
  const Result r = Replay("-",
                          "shot first.png\nshot first.raw\npress Right\nrun 40\n"
                          "shot right.png\nshot right.raw\npalette palette.bin\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string dac = Read("palette.bin");
  ASSERT_EQ(dac.size(), 768u);
  std::string plte;
  for (char c : dac) plte += static_cast<char>(pc::DacComponentTo8Bit(static_cast<uint8_t>(c)));
  for (const char* name : {"first", "right"}) {
    SCOPED_TRACE(name);
    const auto chunks = PngChunks(Read(std::string(name) + ".png"));
    ASSERT_EQ(chunks.size(), 5u);
    EXPECT_EQ(chunks[0].first, "IHDR");
    EXPECT_EQ(chunks[0].second, std::string("\0\0\x01\x40\0\0\0\xc8\x08\x03\0\0\0", 13));
    EXPECT_EQ(chunks[1].first, "PLTE");
    EXPECT_TRUE(chunks[1].second == plte) << "the palette is not the DAC's colours";
    EXPECT_EQ(chunks[2].first, "pHYs");
    ASSERT_EQ(chunks[3].first, "IDAT");
    EXPECT_EQ(chunks[4].first, "IEND");
    const std::string rows = Inflate(chunks[3].second, 200 * 321);
    ASSERT_EQ(rows.size(), 200u * 321u);
    const std::string video = Read(std::string(name) + ".raw");
    ASSERT_EQ(video.size(), 64000u);
    for (size_t y = 0; y < 200; ++y) {
      ASSERT_EQ(rows[y * 321], '\0') << "row " << y << " is filtered";
      ASSERT_TRUE(rows.compare(y * 321 + 1, 320, video, y * 320, 320) == 0)
          << "row " << y << " is not video memory's indices";
    }
  }
}

TEST_F(ReplayTest, ReadsOfOneByteLoadTheSampleFilesAndTheScript) {
  const std::string script =
      "shot first.raw\npress Right\nrun 40\nshot right40.raw\npalette palette.bin\n";
  const Result whole = Replay("--map-out codes.txt -", script);
  ASSERT_EQ(whole.exit_code, 0) << whole.err;
  std::vector<std::string> expected;
  for (const char* name : {"first.raw", "right40.raw", "palette.bin", "codes.txt"}) {
    expected.push_back(Read(name));
    fs::remove(dir_ / name);
  }
  ASSERT_EQ(expected[0].size(), 64000u);

  // Every read() of the process gives one byte. A sanitizer's runtime that wants to be loaded
  // first is told that the preloaded library comes before it on purpose.
  const Result r = Replay("--map-out codes.txt -", script,
                          std::string(TILEDEMO_PRELOAD "='") + TILEDEMO_ONE_BYTE_READS +
                              "' ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}"
                              "verify_asan_link_order=0\"");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  size_t i = 0;
  for (const char* name : {"first.raw", "right40.raw", "palette.bin", "codes.txt"})
    EXPECT_TRUE(Read(name) == expected[i++]) << name << " differs";
}

TEST_F(ReplayTest, ScriptsEndWithEscAndKeysOfThePrompt) {
  // Without a script, Esc is pressed after the first frame.
  EXPECT_EQ(Replay("").exit_code, 0);
  // A raw Esc ends the program; lines after that do nothing.
  const Result r = Replay("-", "bytes 01\nrun 5\nshot late.png\n");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_FALSE(fs::exists(dir_ / "late.png"));
}

TEST_F(ReplayTest, MapOutWritesFiftyRowsOfFiftyCodes) {
  std::string map;
  for (int c = 0; c < 50; ++c)
    for (int r = 0; r < 50; ++r) map += std::to_string(c + 100 * r) + "\r\n";
  Write("map1.map", map);
  ASSERT_EQ(Replay("--map-out codes.txt").exit_code, 0);
  std::istringstream lines(Read("codes.txt"));
  std::string line;
  for (int r = 0; r < 50; ++r) {
    ASSERT_TRUE(std::getline(lines, line));
    std::string want;
    for (int c = 0; c < 50; ++c) want += std::to_string(c + 100 * r) + (c < 49 ? " " : "");
    ASSERT_EQ(line, want) << "row " << r;
  }
  EXPECT_FALSE(std::getline(lines, line));
  EXPECT_EQ(Read("codes.txt").back(), '\n');
}

TEST_F(ReplayTest, OptionsReachTheEmulatedPc) {
  struct Case {
    std::string args;
    int exit_code;
    std::string out;  // exact, or the start of the report when `report` is set
    bool report = false;
  } cases[] = {
      {"--dos-version 2.0", 1, "\r\nRequires DOS 2.10 or later\r\n"},
      {"--dos-version 1.1", 1, ""},
      {"--dos-version 2.10", 0, ""},
      {"--dos-version 3.3", 0, ""},
      {"--free-memory 70080", 0, ""},
      {"--free-memory 70079", 1, "\r\nOut of memory in module TILEDEMO at address ", true},
      {"--no-vga", 1, "\r\nIllegal function call in module TILEDEMO at address ", true},
  };
  for (const Case& c : cases) {
    const Result r = Replay(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.args;
    if (c.report) {
      EXPECT_EQ(r.out.rfind(c.out, 0), 0u) << c.args << ": " << r.out;
    } else {
      EXPECT_EQ(r.out, c.out) << c.args;
    }
  }
}

TEST_F(ReplayTest, TheErrorPromptWaitsForAKeyOnTheConsole) {
  fs::remove(dir_ / "map1.map");
  const Result r = Replay("--console -", "press A\n");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out,
            "\r\nFile not found in module TILEDEMO at address 0C7E:0147\r\n"
            "\r\nHit any key to return to system\r\n");
}

// After a report the host says, in its own terms, which file it is about and where it was
// looked for; the report, its address and the exit code stay the program's.
TEST_F(ReplayTest, AfterAReportTheHostNamesTheFileAndTheFolder) {
  const std::string folder = fs::canonical(dir_).string();
  struct Case {
    const char* name;
    std::function<void()> set_up;
    std::string line;  // on standard error
  };
  const Case cases[] = {
      {"map missing", [&] { fs::remove(dir_ / "map1.map"); },
       "tiledemo-replay: map1.map: no such file in " + folder +
           " (tiledemo-replay reads map1.map, grass.nen and water.nen from the current folder)"},
      {"map a folder",
       [&] {
         fs::remove(dir_ / "map1.map");
         fs::create_directory(dir_ / "map1.map");
       },
       "tiledemo-replay: map1.map in " + folder + ": a folder, not a file"},
      {"tile cut short", [&] { Write("water.nen", std::string("\xFD\0\0\0\0\x04\x01", 7)); },
       "tiledemo-replay: water.nen in " + folder +
           ": its contents stopped the program; the report above says how"},
      {"upper-case name",
       [&] {
         fs::rename(dir_ / "grass.nen", dir_ / "GRASS.NEN");
         Write("GRASS.NEN", "");
       },
       "tiledemo-replay: GRASS.NEN in " + folder +
           ": its contents stopped the program; the report above says how"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    for (const char* name : {"map1.map", "grass.nen", "water.nen"})
      fs::copy_file(fs::path(TILEDEMO_SOURCE_DIR) / "data" / name, dir_ / name);
    c.set_up();
    const Result r = Replay("");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out.rfind("\r\n", 0), 0u) << r.out;
    EXPECT_EQ(r.err, c.line + "\n");
  }
  // No file involved: no line.
  const Result r = Replay("--no-vga");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "");
}

// As an ordinary user: a folder that can be entered but not listed still has its files under
// the names the program asks for, and one that cannot be entered is said to be so. Root, whom
// permissions do not stop, runs the program as another user; an ordinary user takes the
// permission away from the folder once the program is in it.
TEST_F(ReplayTest, AFolderWithoutPermissionsIsSaidToBeSo) {
  const bool root = ::geteuid() == 0;
  if (root && std::system("command -v setpriv > /dev/null") != 0)
    GTEST_SKIP() << "needs setpriv to run as another user";
  const std::string folder = fs::canonical(dir_).string();
  const auto in_a_folder_with_mode = [&](const char* mode) {
    if (root) {
      fs::permissions(dir_, std::string(mode) == "100"
                                ? fs::perms::owner_all | fs::perms::others_exec
                                : fs::perms::owner_all);
      return std::string("setpriv --reuid=65534 --regid=65534 --clear-groups");
    }
    return std::string("sh -c 'chmod ") + mode + " . && exec \"$0\" \"$@\"'";
  };
  const Result unlisted = Replay("", "", in_a_folder_with_mode("100"));
  fs::permissions(dir_, fs::perms::owner_all);
  EXPECT_EQ(unlisted.exit_code, 0) << unlisted.err;
  EXPECT_EQ(unlisted.err, "");
  const Result shut = Replay("", "", in_a_folder_with_mode("000"));
  fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all);
  EXPECT_EQ(shut.exit_code, 1);
  EXPECT_EQ(shut.err, "tiledemo-replay: map1.map in " + folder +
                          ": the folder cannot be entered: Permission denied\n");
}

TEST_F(ReplayTest, OutputFilesReplaceTheirNameWholeOrNotAtAll) {
  // A link at an output's name is replaced by the output; what it pointed to stays as it was.
  Write("target.txt", "keep");
  fs::create_symlink("target.txt", dir_ / "link.png");
  fs::create_symlink("target.txt", dir_ / "link.raw");
  Result r = Replay("--map-out link.map -", "shot link.png\nshot link.raw\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Read("target.txt"), "keep");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir_ / "link.png")));
  EXPECT_EQ(Read("link.png").substr(1, 3), "PNG");
  EXPECT_EQ(Read("link.raw").size(), 64000u);

  // A write that fails (here past a file-size limit) leaves the file that was there, and
  // nothing of its own.
  for (const char* name : {"old.png", "old.raw", "old.map"}) Write(name, "before");
  r = Replay("--map-out old.map -", "shot old.png\nshot old.raw\n",
             "ulimit -f 1 && trap '' XFSZ &&");
  EXPECT_EQ(r.exit_code, 74);
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  for (const char* name : {"old.png", "old.raw", "old.map"})
    EXPECT_EQ(Read(name), "before") << name;
  for (const auto& entry : fs::directory_iterator(dir_))
    EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
}

TEST_F(ReplayTest, NothingWritesOverTheFilesTheProgramReads) {
  fs::create_directory(dir_ / "sub");
  const std::string here = "../" + dir_.filename().string() + "/";
  const struct {
    std::string args, script;
  } refused[] = {
      {"-", "palette map1.map\n"},
      {"-", "palette MAP1.MAP\n"},
      {"-", "palette ./Grass.Nen\n"},
      {"-", "palette " + here + "water.nen\n"},
      {"--map-out water.nen", ""},
      {"--map-out WATER.NEN", ""},
      {"--map-out " + here + "map1.map", ""},
  };
  for (const auto& c : refused) {
    const Result r = Replay(c.args, c.script);
    EXPECT_EQ(r.exit_code, 64) << c.args << " " << c.script;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), c.script.empty() ? 2 : 1) << r.err;
  }
  for (const char* name : {"map1.map", "grass.nen", "water.nen"}) {
    std::ifstream in(fs::path(TILEDEMO_SOURCE_DIR) / "data" / name, std::ios::binary);
    std::stringstream original;
    original << in.rdbuf();
    EXPECT_TRUE(Read(name) == original.str()) << name << " was written over";
  }
  // The same names elsewhere are files like any other.
  const Result r = Replay("--map-out sub/WATER.NEN -", "palette sub/map1.map\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Read("sub/map1.map").size(), 768u);
  EXPECT_TRUE(fs::exists(dir_ / "sub" / "WATER.NEN"));
}

TEST_F(ReplayTest, SignalsEndTheProgramThroughItsTermination) {
  // A script that keeps the program scrolling for a long time, stopped by each signal.
  for (const auto& [name, number] :
       {std::pair{"INT", 2}, std::pair{"TERM", 15}, std::pair{"HUP", 1}}) {
    Write("long.txt", "press Right\nrun 100000000\n");
    const std::string cmd = "cd '" + dir_.string() + "' && { '" + TILEDEMO_REPLAY_PATH +
                            "' long.txt > out.bin & pid=$!; sleep 1; kill -" + name +
                            " $pid; wait $pid; }";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << name;
    EXPECT_EQ(WEXITSTATUS(status), 128 + number) << name;
    EXPECT_EQ(Read("out.bin"), "") << name;  // ended as Esc ends it: no report
  }
}

TEST_F(ReplayTest, BadOptionsAndScriptLinesExit64WithOneLine) {
  for (const std::string& args :
       {std::string("--bogus"), std::string("--dos-version x"), std::string("--free-memory -5"),
        std::string("--map-out"), std::string("a b"), std::string("--record-rate 0"),
        std::string("--record-rate 51"), std::string("--record-rate 2x"),
        std::string("--record-rate")}) {
    const Result r = Replay(args);
    EXPECT_EQ(r.exit_code, 64) << args;
    EXPECT_NE(r.err.find("tiledemo-replay: "), std::string::npos) << args;
  }
  for (const std::string& script :
       {std::string("press Nokey\n"), std::string("run x\n"), std::string("bytes 1FF\n"),
        std::string("shot a.bmp\n"), std::string("jump 3\n")}) {
    const Result r = Replay("-", script);
    EXPECT_EQ(r.exit_code, 64) << script;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << script << r.err;
  }
}

TEST_F(ReplayTest, ScriptErrorsQuoteAShortCleanPieceOfTheWord) {
  const std::string forty(40, 'K');
  const struct {
    std::string script, message;
  } cases[] = {
      {"press " + forty + std::string(4000, 'K') + "\n",
       "line 1: unknown key '" + forty + "'...\n"},
      // A line longer than a line may be is refused whatever it holds, before all of it is read.
      {"run 1\npress " + std::string(10'000'000, 'K') + "\n", "line 2: longer than 4096 bytes\n"},
      {"\n\nrun 1\x1B[2J\n", "line 3: '1\\x1B[2J' is not a number of passes\n"},
      {std::string("bytes 1\0 2\n", 11), "line 1: '1\\x00' is not a hex byte\n"},
      {"jump\x07\x7F\n", "line 1: unknown command 'jump\\x07\\x7F'\n"},
      // Cut before a character of two bytes that would straddle the fortieth.
      {"press " + std::string(39, 'a') + "\xC3\xA9z\n",
       "line 1: unknown key '" + std::string(39, 'a') + "'...\n"},
  };
  for (const auto& c : cases) {
    const Result r = Replay("-", c.script);
    EXPECT_EQ(r.exit_code, 64);
    EXPECT_EQ(r.err, "tiledemo-replay: -: " + c.message);
  }
}

TEST_F(ReplayTest, TheScriptIsReadAsTheRunGoes) {
  // The second line is written only once the first line's shot is there (or after ten seconds
  // without it): a replay that waited for the whole script would take the other branch.
  const std::string cmd =
      "cd '" + dir_.string() +
      "' && { printf 'shot a.png\\n'; i=0; while [ ! -e a.png ] && [ $i -lt 200 ]; do "
      "sleep 0.05; i=$((i+1)); done; if [ -e a.png ]; then printf 'shot b.png\\n'; else printf "
      "'shot late.png\\n'; fi; } | '" +
      TILEDEMO_REPLAY_PATH + "' - > out.bin 2> err.txt";
  const int status = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Read("err.txt");
  EXPECT_TRUE(fs::exists(dir_ / "b.png"));
  EXPECT_FALSE(fs::exists(dir_ / "late.png"));
}

TEST_F(ReplayTest, ABadLineStopsTheRunWhereItComes) {
  const Result r = Replay("-", "shot a.png\nrun 3\njump\nshot b.png\n");
  EXPECT_EQ(r.exit_code, 64);
  EXPECT_EQ(r.err, "tiledemo-replay: -: line 3: unknown command 'jump'\n");
  EXPECT_TRUE(fs::exists(dir_ / "a.png"));
  EXPECT_FALSE(fs::exists(dir_ / "b.png"));
}

TEST_F(ReplayTest, AScriptThatCannotBeReadExits66WithItsReason) {
  fs::create_directory(dir_ / "sub");
  const struct {
    std::string args, reason;
  } cases[] = {
      {"sub", "Is a directory"},
      {"missing.txt", "No such file or directory"},
      // Opens, but its first read fails: nothing is mapped at address 0.
      {"/proc/self/mem", "Input/output error"},
  };
  for (const auto& c : cases) {
    const Result r = Replay(c.args);
    EXPECT_EQ(r.exit_code, 66) << c.args;
    EXPECT_EQ(r.err, "tiledemo-replay: cannot read script " + c.args + ": " + c.reason + "\n");
  }
  // A folder as standard input.
  const std::string cmd =
      "cd '" + dir_.string() + "' && '" + TILEDEMO_REPLAY_PATH + "' - < sub > out.bin 2> err.txt";
  const int status = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 66);
  EXPECT_EQ(Read("err.txt"), "tiledemo-replay: cannot read script -: Is a directory\n");
}

}  // namespace
