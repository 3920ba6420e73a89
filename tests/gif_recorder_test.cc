// The GIF recording: the picture at each instant of the rate, no frame shorter than 2/100 s,
// delays that never drift, each frame only the rectangle that changed, the DAC's colours with a
// frame's own palette when they change, and a recording of the running program whose frames put
// together are what the screen showed.
#include "host/headless/gif_recorder.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "pc/emulator/hardware/vga.h"
#include "tests/support/golden.h"

namespace {

namespace fs = std::filesystem;

struct Decoded {
  struct Frame {
    int left, top, width, height;
    int delay;
    bool own_palette;
    std::vector<uint8_t> rgb;  // the whole 320 x 200 picture after this frame
  };
  std::vector<Frame> frames;
  bool loops = false;
};

Decoded Decode(const std::string& path) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  EXPECT_NE(gif, nullptr) << GifErrorString(error);
  Decoded d;
  if (!gif) return d;
  EXPECT_EQ(DGifSlurp(gif), GIF_OK);
  std::vector<uint8_t> screen(320 * 200 * 3, 0);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    const GifImageDesc& desc = image.ImageDesc;
    GraphicsControlBlock control{};
    DGifSavedExtensionToGCB(gif, i, &control);
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    for (int y = 0; y < desc.Height; ++y) {
      for (int x = 0; x < desc.Width; ++x) {
        const GifColorType c = map->Colors[image.RasterBits[y * desc.Width + x]];
        uint8_t* out = &screen[((desc.Top + y) * 320 + desc.Left + x) * 3];
        out[0] = c.Red, out[1] = c.Green, out[2] = c.Blue;
      }
    }
    d.frames.push_back({desc.Left, desc.Top, desc.Width, desc.Height, control.DelayTime,
                        desc.ColorMap != nullptr, screen});
    for (int e = 0; e < image.ExtensionBlockCount; ++e) {
      const ExtensionBlock& b = image.ExtensionBlocks[e];
      if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 &&
          std::string(reinterpret_cast<char*>(b.Bytes), 11) == "NETSCAPE2.0")
        d.loops = true;
    }
  }
  DGifCloseFile(gif, &error);
  return d;
}

void WriteText(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

std::string Slurp(const std::string& path) {
  std::string text;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[256];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
    std::fclose(f);
  }
  return text;
}

class GifRecorderTest : public ::testing::Test {
 protected:
  GifRecorderTest() {
    path_ =
        (fs::temp_directory_path() / ("gif_recorder_test_" + std::to_string(::getpid()) + ".gif"))
            .string();
  }
  ~GifRecorderTest() override { fs::remove(path_); }
  std::string path_;
};

TEST_F(GifRecorderTest, FramesWhereThePictureChanged) {
  host::GifRecorder recorder;
  std::string error;
  ASSERT_TRUE(recorder.Open(path_, error)) << error;
  pc::Palette dac = pc::DefaultPalette();
  std::vector<uint8_t> pixels(320 * 200, 1);
  recorder.Frame(pixels, dac, 1);
  recorder.Frame(pixels, dac, 2);  // the same picture: nothing new
  pixels[10 * 320 + 20] = 4;
  pixels[12 * 320 + 25] = 4;
  recorder.Frame(pixels, dac, 71);
  pixels[0] = 9;
  recorder.Frame(pixels, dac, 72);  // replaced within its tick: never shown
  pixels[0] = 1;
  pixels[199 * 320 + 319] = 5;
  recorder.Frame(pixels, dac, 72);
  dac[5 * 3] = 0x3F;  // colour 5 turns red
  recorder.Frame(pixels, dac, 140);
  ASSERT_TRUE(recorder.Finish(141, error)) << error;

  const Decoded d = Decode(path_);
  EXPECT_TRUE(d.loops);
  ASSERT_EQ(d.frames.size(), 4u);
  // The first frame is the whole screen, shown for 70 frames: one second.
  EXPECT_EQ(d.frames[0].width, 320);
  EXPECT_EQ(d.frames[0].delay, 100);
  // Then only the two changed pixels' rectangle, for one tick, which is one instant of 50 a
  // second: 2/100 s, never the 1/100 s that browsers stretch to 1/10 s.
  EXPECT_EQ(d.frames[1].left, 20);
  EXPECT_EQ(d.frames[1].top, 10);
  EXPECT_EQ(d.frames[1].width, 6);
  EXPECT_EQ(d.frames[1].height, 3);
  EXPECT_EQ(d.frames[1].delay, 2);
  // Pixel 0 went to 9 and back within one tick: only the corner pixel changed.
  EXPECT_EQ(d.frames[2].left, 319);
  EXPECT_EQ(d.frames[2].width, 1);
  // Shown from the instant at 1.02 s on; the last picture, shown only for the last tick, takes
  // the recording's last instant, at 1.98 s.
  EXPECT_EQ(d.frames[2].delay, 96);
  EXPECT_FALSE(d.frames[2].own_palette);
  // New colours: the whole screen with its own palette.
  EXPECT_TRUE(d.frames[3].own_palette);
  EXPECT_EQ(d.frames[3].delay, 2);
  EXPECT_EQ(d.frames[3].width, 320);
  EXPECT_EQ(d.frames[3].rgb[(199 * 320 + 319) * 3], 0xFF);
  int total = 0;
  for (const auto& f : d.frames) total += f.delay;
  EXPECT_EQ(total, 200) << "140 ticks at 70 a second, with no rounding carried along";
}

// A picture that changes at every 70 Hz tick for two seconds, recorded at each rate: each frame
// is the picture shown at its instant, no delay is shorter than the rate's, and the delays add
// up to exactly two seconds.
TEST_F(GifRecorderTest, EachRateTakesThePictureAtItsInstants) {
  const std::array<pc::Rgba8, 256> colours = pc::DacRgba(pc::DefaultPalette());
  const struct {
    int rate, shortest, longest;
  } cases[] = {{50, 2, 2}, {30, 3, 4}, {25, 4, 4}, {7, 14, 15}, {1, 100, 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    host::GifRecorder recorder;
    recorder.set_rate(c.rate);
    std::string error;
    ASSERT_TRUE(recorder.Open(path_, error)) << error;
    constexpr uint64_t kStart = 5, kTicks = 140;
    std::vector<uint8_t> pixels(320 * 200, 0);
    for (uint64_t t = 0; t < kTicks; ++t) {
      pixels[0] = static_cast<uint8_t>(t);  // the tick it was shown from, as a colour
      recorder.Frame(pixels, pc::DefaultPalette(), kStart + t);
    }
    ASSERT_TRUE(recorder.Finish(kStart + kTicks, error)) << error;

    const Decoded d = Decode(path_);
    ASSERT_EQ(d.frames.size(), static_cast<size_t>(2 * c.rate));
    int total = 0;
    for (size_t k = 0; k < d.frames.size(); ++k) {
      SCOPED_TRACE(k);
      EXPECT_GE(d.frames[k].delay, c.shortest);
      EXPECT_LE(d.frames[k].delay, c.longest);
      total += d.frames[k].delay;
      // The picture of instant k/rate s; the last is the picture the recording ends on.
      const uint64_t shown = k + 1 == d.frames.size() ? kTicks - 1 : k * 70 / c.rate;
      EXPECT_EQ(d.frames[k].rgb[0], colours[shown][0]);
      EXPECT_EQ(d.frames[k].rgb[1], colours[shown][1]);
      EXPECT_EQ(d.frames[k].rgb[2], colours[shown][2]);
    }
    EXPECT_EQ(total, 200);
  }
}

// A still picture longer than a frame's delay can hold goes on in further frames, so the
// recording still lasts as long as the run.
TEST_F(GifRecorderTest, ALongStillPictureKeepsItsWholeTime) {
  host::GifRecorder recorder;
  std::string error;
  ASSERT_TRUE(recorder.Open(path_, error)) << error;
  recorder.Frame(std::vector<uint8_t>(320 * 200, 2), pc::DefaultPalette(), 0);
  ASSERT_TRUE(recorder.Finish(70 * 700, error)) << error;  // 700 s
  const Decoded d = Decode(path_);
  ASSERT_EQ(d.frames.size(), 2u);
  EXPECT_EQ(d.frames[0].delay + d.frames[1].delay, 70'000);
  EXPECT_EQ(d.frames[1].rgb, d.frames[0].rgb);
}

// The replay's --record: the picture at each instant of the rate, and the last one is the
// screen's shot.
TEST_F(GifRecorderTest, TheReplayRecordsWhatTheProgramShows) {
  const fs::path folder = fs::path(path_).replace_extension("");
  fs::create_directories(folder);
  for (const char* name : {"map1.map", "grass.nen", "water.nen"})
    fs::copy_file(fs::path(TILEDEMO_SOURCE_DIR) / "data" / name, folder / name);
  // 21 passes (the first frame, then 20 that scrolled) last 30/100 s.
  const struct {
    std::string options;
    size_t frames;
    int delay;
  } cases[] = {{"", 15, 2}, {"--record-rate 25", 8, 4}, {"--record-rate 10", 3, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    const std::string command =
        "cd '" + folder.string() + "' && printf 'press Right\\nrun 20\\nshot last.png\\n' | '" +
        TILEDEMO_REPLAY_PATH + "' " + c.options + " --record '" + path_ + "' - >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const Decoded d = Decode(path_);
    testing_support::RgbImage last;
    std::string error;
    ASSERT_TRUE(testing_support::ReadPng((folder / "last.png").string(), last, error)) << error;
    ASSERT_EQ(d.frames.size(), c.frames);
    EXPECT_EQ(d.frames.back().rgb, last.rgb);
    for (const auto& frame : d.frames) EXPECT_EQ(frame.delay, c.delay);
  }
  fs::remove_all(folder);
}

TEST_F(GifRecorderTest, AFileThatCannotBeMadeIsAnError) {
  host::GifRecorder recorder;
  std::string error;
  EXPECT_FALSE(recorder.Open("/nonexistent-folder/x.gif", error));
  EXPECT_EQ(error.rfind("/nonexistent-folder/x.gif: ", 0), 0u) << error;
}

TEST_F(GifRecorderTest, ARecordingTakesItsPlaceOnlyWhenFinished) {
  const fs::path folder = fs::path(path_).replace_extension("");
  fs::create_directories(folder);
  const std::string path = (folder / "rec.gif").string();
  WriteText(path, "before");
  {
    host::GifRecorder unfinished;
    std::string error;
    ASSERT_TRUE(unfinished.Open(path, error));
    unfinished.Frame(std::vector<uint8_t>(320 * 200, 3), pc::DefaultPalette(), 1);
  }
  EXPECT_EQ(Slurp(path), "before") << "an unfinished recording leaves the file as it was";
  // A link at the path is replaced by the recording, never followed.
  const std::string other = (folder / "other.txt").string();
  WriteText(other, "keep");
  fs::remove(path);
  fs::create_symlink(other, path);
  host::GifRecorder recorder;
  std::string error;
  ASSERT_TRUE(recorder.Open(path, error));
  recorder.Frame(std::vector<uint8_t>(320 * 200, 3), pc::DefaultPalette(), 1);
  ASSERT_TRUE(recorder.Finish(2, error)) << error;
  EXPECT_EQ(Slurp(other), "keep");
  EXPECT_FALSE(fs::is_symlink(path));
  EXPECT_EQ(Decode(path).frames.size(), 1u);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2)
      << "no file left behind";
  fs::remove_all(folder);
}

}  // namespace
