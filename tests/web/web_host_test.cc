// The whole program on the page host, with a page of the tests' own whose clock moves only when
// the host sleeps: the frames it shows are replayed from its session script to the same pixels,
// video memory and DAC (what the page's screenshot is made of), it paces a held key to the 70 Hz
// frame grid and idles without spinning, focus loss releases keys, a restart ends the program
// through its termination, and the report waits for its key, which the page hears of.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "host/common/key_session.h"
#include "host/headless/replay.h"
#include "host/web/held_keys.h"
#include "host/web/page.h"
#include "host/web/page_files.h"
#include "host/web/page_host.h"
#include "host/web/picture.h"
#include "pc/emulator/emulated_pc.h"
#include "pc/emulator/hardware/vga.h"
#include "viewer/file_names.h"
#include "viewer/program.h"

namespace {

using host::PageEvent;
using Kind = PageEvent::Kind;
constexpr uint64_t kMs = 1'000'000;
constexpr uint64_t kPeriod = pc::Vga::kFrameNs;

// A page whose events come at set times and whose clock moves only by its sleeps, so a run is
// the same every time. It writes the session script down as the browser's page does: the lines
// it is given and a closing "run" of the passes since.
class FakePage : public host::Page {
 public:
  struct Frame {
    std::vector<uint8_t> rgba;
    std::vector<uint8_t> indices;  // what the screenshot is made of
    std::vector<uint8_t> dac;
    uint64_t at_ns;
    std::string script;  // the session up to this frame
  };

  void At(uint64_t at_ns, Kind kind, std::string code = "") {
    schedule_.push_back({at_ns, PageEvent{kind, std::move(code)}});
  }

  uint64_t NowNs() override { return now_; }
  void Sleep(uint64_t ns) override { now_ += ns; }
  void WaitForEvent(uint64_t timeout_ns) override {
    ++waits;
    if (!schedule_.empty() && schedule_.front().at_ns <= now_ + timeout_ns) {
      now_ = std::max(now_, schedule_.front().at_ns);
    } else {
      now_ += timeout_ns;
    }
  }
  PageEvent TakeEvent() override {
    if (schedule_.empty() || schedule_.front().at_ns > now_) return {};
    PageEvent e = schedule_.front().event;
    schedule_.pop_front();
    return e;
  }
  void Present(const host::PagePicture& picture) override {
    frames.push_back({{picture.rgba.begin(), picture.rgba.end()},
                      {picture.indices.begin(), picture.indices.end()},
                      {picture.dac.begin(), picture.dac.end()},
                      now_,
                      Script()});
  }
  void AddScriptLine(std::string_view line) override {
    lines_.emplace_back(line);
    passes_ = 0;
  }
  void NotePasses(uint64_t passes) override { passes_ = passes; }
  void ClearScript() override {
    lines_.clear();
    passes_ = 0;
  }

  std::string Script() const {
    std::string text;
    for (const std::string& l : lines_) text += l + "\n";
    if (passes_ > 0) text += "run " + std::to_string(passes_) + "\n";
    return text;
  }

  std::vector<Frame> frames;
  int waits = 0;

 private:
  struct Scheduled {
    uint64_t at_ns;
    PageEvent event;
  };
  std::deque<Scheduled> schedule_;
  uint64_t now_ = 0;
  std::vector<std::string> lines_;
  uint64_t passes_ = 0;
};

struct PageRun {
  int exit_code = -1;
  std::string output;
  bool restart_requested = false;
  uint64_t frames_shown = 0;
  size_t frames_while_running = 0;  // the page's frames before the one shown at the end
};

// `key_wait`, if any, is the page host's.
PageRun RunOnPage(FakePage& page, std::shared_ptr<pc::FileSystem> files,
                  std::function<void(pc::EmulatedPc&)> key_wait = {}) {
  pc::Config config;
  config.console = true;
  config.clock = std::make_shared<host::PageClock>(page);
  config.file_system = std::move(files);
  PageRun run;
  config.standard_output = [&run](uint8_t c) { run.output += static_cast<char>(c); };
  pc::EmulatedPc machine(config);
  host::PageHost host(page);
  host.set_key_wait(std::move(key_wait));
  machine.set_host(&host);
  run.exit_code = viewer::RunProgram(machine);
  run.frames_while_running = page.frames.size();
  host.ShowFinal(machine);  // as the page does when the program has ended
  run.restart_requested = host.restart_requested();
  run.frames_shown = host.frames_shown();
  return run;
}

struct ReplayShot {
  std::vector<uint8_t> pixels;  // video memory's 64,000 bytes
  std::vector<uint8_t> dac;     // its 768 bytes
};

std::vector<uint8_t> ReadAndRemove(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
  file.close();
  std::filesystem::remove(path);
  return bytes;
}

// tiledemo-replay's `shot FILE.raw` and `palette FILE` at the end of `script`, on the same files.
ReplayShot ReplayShotOf(const std::string& script, std::shared_ptr<pc::FileSystem> files =
                                                       host::SamplePageFiles(viewer::kFileNames)) {
  const std::string stem = "web_host_test_" + std::to_string(::getpid());
  const std::filesystem::path shot = std::filesystem::temp_directory_path() / (stem + ".raw");
  const std::filesystem::path palette = std::filesystem::temp_directory_path() / (stem + ".dac");
  std::istringstream in(script + "shot " + shot.string() + "\npalette " + palette.string() + "\n");
  std::string error;
  auto lines = host::ParseScript(in, viewer::kFileNames, error);
  EXPECT_TRUE(lines) << error;
  host::ReplayHost replay(std::move(*lines));
  pc::Config config;
  config.console = true;
  config.file_system = std::move(files);
  config.standard_output = [](uint8_t) {};
  pc::EmulatedPc machine(config);
  machine.set_host(&replay);
  viewer::RunProgram(machine);
  EXPECT_EQ(replay.output_error(), "");
  return {ReadAndRemove(shot), ReadAndRemove(palette)};
}

// The frame is tiledemo-replay's screen at the end of the frame's script, on the same files: the
// canvas's pixels in the DAC's colours, and what the page's screenshot is made of, the replay's
// video memory and DAC, from which its shot FILE.png is made.
void ExpectReplayFrame(
    const FakePage::Frame& frame,
    std::shared_ptr<pc::FileSystem> files = host::SamplePageFiles(viewer::kFileNames)) {
  SCOPED_TRACE("after the script\n" + frame.script);
  const ReplayShot shot = ReplayShotOf(frame.script, std::move(files));
  ASSERT_EQ(shot.dac.size(), 768u);
  std::vector<uint8_t> rgba(host::kCanvasBytes);
  host::CanvasPicture(shot.pixels, std::span<const uint8_t, 768>(shot.dac.data(), 768), true, rgba);
  EXPECT_TRUE(rgba == frame.rgba);
  EXPECT_TRUE(shot.pixels == frame.indices);
  EXPECT_TRUE(shot.dac == frame.dac);
}

TEST(PageHostTest, EveryFrameShownIsTheReplayOfItsSessionScript) {
  FakePage page;
  // Keys come between frames at odd times, overlap and repeat, as a user's do.
  page.At(40 * kMs, Kind::kKeyDown, "ArrowRight");
  page.At(90 * kMs, Kind::kKeyRepeat, "ArrowRight");
  page.At(300 * kMs, Kind::kKeyDown, "ArrowDown");
  page.At(333 * kMs, Kind::kKeyUp, "ArrowRight");
  page.At(520 * kMs, Kind::kKeyUp, "ArrowDown");
  page.At(900 * kMs, Kind::kKeyDown, "Numpad4");  // the keypad's Left, which the program ignores
  page.At(950 * kMs, Kind::kKeyDown, "ArrowUp");
  page.At(1200 * kMs, Kind::kFocusLost);
  page.At(2000 * kMs, Kind::kKeyDown, "Escape");
  const PageRun run = RunOnPage(page, host::SamplePageFiles(viewer::kFileNames));
  ASSERT_EQ(run.exit_code, 0);
  const size_t count = run.frames_while_running;
  ASSERT_GT(count, 40u);
  // The first, the last and a spread of those between.
  for (size_t i = 0; i < count; i += count / 7) {
    SCOPED_TRACE("frame " + std::to_string(i));
    ExpectReplayFrame(page.frames[i]);
  }
  ExpectReplayFrame(page.frames[count - 1]);
}

TEST(PageHostTest, AHeldKeyScrollsOneFramePerTickOfTheTimestep) {
  FakePage page;
  page.At(100 * kMs, Kind::kKeyDown, "ArrowRight");
  page.At(1100 * kMs, Kind::kKeyUp, "ArrowRight");
  page.At(1500 * kMs, Kind::kKeyDown, "Escape");
  RunOnPage(page, host::SamplePageFiles(viewer::kFileNames));

  std::vector<uint64_t> held;  // the times of the frames shown while Right was down
  for (const FakePage::Frame& f : page.frames) {
    if (f.at_ns > 100 * kMs && f.at_ns <= 1100 * kMs) held.push_back(f.at_ns);
  }
  // One second at 70 Hz, give or take the frame on either edge.
  EXPECT_GE(held.size(), 69u);
  EXPECT_LE(held.size(), 71u);
  for (size_t i = 1; i < held.size(); ++i) EXPECT_EQ(held[i] - held[i - 1], kPeriod) << i;
}

TEST(PageHostTest, AnIdleProgramWaitsForEventsInsteadOfSpinning) {
  FakePage page;
  page.At(10'000 * kMs, Kind::kKeyDown, "Escape");
  const PageRun run = RunOnPage(page, host::SamplePageFiles(viewer::kFileNames));
  EXPECT_EQ(run.frames_while_running, 1u) << "nothing changed after the first frame";
  // Ten seconds of nothing: a wait each half second, not a pass each frame or faster.
  EXPECT_LE(page.waits, 21);
}

TEST(PageHostTest, FocusLossReleasesTheHeldKeysSoTheViewStops) {
  FakePage page;
  page.At(10 * kMs, Kind::kKeyDown, "ArrowLeft");
  page.At(200 * kMs, Kind::kFocusLost);
  // The key comes up where the page no longer sees it; nothing arrives until Esc.
  page.At(3000 * kMs, Kind::kKeyDown, "Escape");
  const PageRun run = RunOnPage(page, host::SamplePageFiles(viewer::kFileNames));
  ASSERT_GT(run.frames_while_running, 1u);
  EXPECT_LT(page.frames[run.frames_while_running - 1].at_ns, 300 * kMs)
      << "the view went on scrolling";
  EXPECT_NE(page.Script().find("bytes E0 CB"), std::string::npos) << page.Script();
}

TEST(PageHostTest, ARestartEndsTheProgramThroughItsTermination) {
  FakePage page;
  page.At(10 * kMs, Kind::kKeyDown, "ArrowDown");
  page.At(100 * kMs, Kind::kRestart);
  const PageRun run = RunOnPage(page, host::SamplePageFiles(viewer::kFileNames));
  EXPECT_TRUE(run.restart_requested);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, "") << "ended as after Esc, without a report";
}

TEST(PageHostTest, TheReportIsDrawnAndItsPromptWaitsForAKeyOnThePage) {
  FakePage page;
  const std::shared_ptr<host::PageFiles> files = host::SamplePageFiles(viewer::kFileNames);
  files->Put("MAP1.MAP", "MAP1.MAP", {'1', ',', 'x', '\r', '\n'});
  page.At(5000 * kMs, Kind::kKeyDown, "Space");
  const PageRun run = RunOnPage(page, files);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.output.find("in module TILEDEMO at address"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Hit any key to return to system"), std::string::npos);
  // The report on the canvas while its prompt waits, then the text mode's black after the key.
  ASSERT_EQ(page.frames.size(), 2u);
  EXPECT_LT(page.frames[0].at_ns, 1000 * kMs);
  ExpectReplayFrame(page.frames[0], files);
  const FakePage::Frame& last = page.frames[1];
  EXPECT_EQ(std::count(last.rgba.begin(), last.rgba.end(), 0), host::kCanvasBytes * 3 / 4);
  // The screenshot of the black: colour 0 everywhere, and black.
  EXPECT_TRUE(last.indices == std::vector<uint8_t>(host::kScreenPixels, 0));
  EXPECT_TRUE(last.dac == std::vector<uint8_t>(768, 0));
}

// The page hears once a run that the report's prompt waits, with the report on the canvas and
// before its key, so that it can explain the report while it is on the picture; a run without a
// report never hears it.
TEST(PageHostTest, ThePageHearsOnceThatTheReportsPromptWaits) {
  struct Case {
    const char* what;
    std::vector<uint8_t> map;  // empty: the sample's
    const char* key;           // at five seconds
    size_t waits;
  };
  for (const Case& c : {Case{"a run that Esc ends", {}, "Escape", 0},
                        Case{"a report", {'1', ',', 'x', '\r', '\n'}, "Space", 1}}) {
    SCOPED_TRACE(c.what);
    FakePage page;
    const std::shared_ptr<host::PageFiles> files = host::SamplePageFiles(viewer::kFileNames);
    if (!c.map.empty()) files->Put("MAP1.MAP", "MAP1.MAP", c.map);
    page.At(5000 * kMs, Kind::kKeyDown, c.key);
    struct Wait {
      size_t frames;  // shown so far
      uint64_t at_ns;
    };
    std::vector<Wait> waits;
    RunOnPage(page, files, [&waits, &page](pc::EmulatedPc& /*machine*/) {
      waits.push_back({page.frames.size(), page.NowNs()});
    });
    ASSERT_EQ(waits.size(), c.waits);
    for (const Wait& wait : waits) {
      EXPECT_EQ(wait.frames, 1u) << "the report is on the canvas";
      EXPECT_LT(wait.at_ns, 5000 * kMs) << "before its key";
    }
  }
}

}  // namespace

// Files dropped while Right is held: the next run, on the new files, is brought back to the
// session's view with the key still down, its frames are the replay of the whole session's script
// on the new files, and the key's release after the restart stops the view.
TEST(PageHostTest, DroppedFilesKeepTheViewAndTheHeldKeys) {
  FakePage page;
  page.At(40 * kMs, Kind::kKeyDown, "ArrowRight");
  page.At(500 * kMs, Kind::kFilesChanged);
  page.At(800 * kMs, Kind::kKeyUp, "ArrowRight");
  page.At(1500 * kMs, Kind::kKeyDown, "Escape");

  auto first_files = host::SamplePageFiles(viewer::kFileNames);
  auto new_files = host::SamplePageFiles(viewer::kFileNames);
  std::string map;
  for (int i = 0; i < viewer::kMapItems; ++i) map += (i % 7 == 0 ? "2" : "1") + std::string("\r\n");
  new_files->Put(viewer::kMapFileName, viewer::kMapFileName,
                 std::vector<uint8_t>(map.begin(), map.end()));

  // As the page's entry carries them from one run to the next.
  pc::Config config;
  config.console = true;
  config.clock = std::make_shared<host::PageClock>(page);
  config.standard_output = [](uint8_t) {};
  config.file_system = first_files;
  host::SessionRecorder session;
  host::HeldKeys keys;
  {
    pc::EmulatedPc machine(config);
    host::PageHost host(page);
    machine.set_host(&host);
    viewer::RunProgram(machine);
    ASSERT_TRUE(host.files_changed());
    session = host.TakeSession();
    keys = host.TakeKeys();
  }
  const size_t first_run_frames = page.frames.size();
  config.file_system = new_files;
  pc::EmulatedPc machine(config);
  host::PageHost host(page, keys);
  page.ClearScript();  // as a new run's page starts
  host.CatchUpWith(std::move(session));
  machine.set_host(&host);
  EXPECT_EQ(viewer::RunProgram(machine), 0);
  ASSERT_GT(page.frames.size(), first_run_frames + 2);
  for (size_t i : {first_run_frames, page.frames.size() - 1}) {
    SCOPED_TRACE("frame " + std::to_string(i));
    ExpectReplayFrame(page.frames[i], new_files);
  }
  // Right scrolled on after the restart until it came up, then the view stood still.
  EXPECT_FALSE(page.frames[first_run_frames].rgba == page.frames.back().rgba);
  EXPECT_LT(page.frames.back().at_ns, 820 * kMs);
  // The page wrote down the script the run's recorder holds: the session's, then the run's own.
  EXPECT_EQ(page.Script(), host.recording().Script());
}
