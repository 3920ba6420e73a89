// The window's logic that needs no display: where the 4:3 picture goes, how large the window
// starts, the two scaling stages and the key tracker.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <vector>

#include "host/common/key_tracker.h"
#include "host/sdl/geometry.h"

namespace host {

void PrintTo(const Rect& r, std::ostream* os) {
  *os << "{" << r.x << ", " << r.y << ", " << r.w << "x" << r.h << "}";
}
void PrintTo(const Factors& f, std::ostream* os) { *os << "{" << f.x << ", " << f.y << "}"; }

namespace {

// --- Picture rectangle --------------------------------------------------------------------

struct RectCase {
  int width, height;
  Rect expected;
};

TEST(PictureRectTest, FitsCentredWithBars) {
  const RectCase cases[] = {
      {960, 720, {0, 0, 960, 720}},        // exactly 4:3
      {1920, 1080, {240, 0, 1440, 1080}},  // wide desktop: bars left and right
      {800, 800, {0, 100, 800, 600}},      // square: bars top and bottom
      {1000, 721, {19, 0, 961, 721}},      // 961.33 rounds to 961
      {1000, 722, {18, 0, 963, 722}},      // 962.67 rounds to 963
      {641, 1000, {0, 259, 641, 481}},     // 480.75 rounds to 481
      {1, 1, {0, 0, 1, 1}},
      {0, 480, {}},
  };
  for (const RectCase& c : cases) {
    EXPECT_EQ(PictureRect(c.width, c.height), c.expected) << c.width << "x" << c.height;
  }
}

TEST(PictureRectTest, EverySizeKeepsTheAspectInsideTheOutput) {
  for (int width = 1; width <= 700; width += 7) {
    for (int height = 1; height <= 700; height += 3) {
      const Rect r = PictureRect(width, height);
      SCOPED_TRACE(testing::Message() << width << "x" << height);
      ASSERT_GE(r.x, 0);
      ASSERT_GE(r.y, 0);
      ASSERT_LE(r.x + r.w, width);
      ASSERT_LE(r.y + r.h, height);
      // One side fills the output; the bars on the other two sides differ by at most a pixel.
      ASSERT_TRUE(r.w == width || r.h == height);
      ASSERT_LE(std::abs((width - r.x - r.w) - r.x), 1);
      ASSERT_LE(std::abs((height - r.y - r.h) - r.y), 1);
      // Within half a pixel of 4:3, unless a side is clamped to one pixel.
      if (r.w > 1 && r.h > 1) {
        ASSERT_LE(std::abs(r.w * 3 - r.h * 4), 2);
      }
    }
  }
}

TEST(DefaultScaleTest, LargestMultipleIn85PercentOfTheDesktop) {
  struct Case {
    int usable_width, usable_height, scale;
  };
  const Case cases[] = {
      {1920, 1080 - 40, 3},  // 1632 x 884 usable: 960 x 720
      {1280, 1024, 3},       // 1088 x 870
      {3840, 2160, 7},       // height limits: 1836 / 240
      {800, 600, 2},         // 680 x 510
      {640, 480, 1},         // 544 x 408
      {320, 240, 1},         // too small for even one: still one
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DefaultScale(c.usable_width, c.usable_height), c.scale)
        << c.usable_width << "x" << c.usable_height;
  }
}

TEST(UpscaleFactorsTest, SmallestWholeMultipleCoveringTheDestination) {
  struct Case {
    int width, height;
    Factors expected;
  };
  const Case cases[] = {
      {960, 720, {3, 4}},    // 960 x 800, shrunk to 720 rows
      {1440, 1080, {5, 6}},  // 1600 x 1200
      {1600, 1200, {5, 6}},  // exact: no smoothing needed at all
      {320, 240, {1, 2}},    // 320 x 400
      {100, 75, {1, 1}},     // smaller than the picture: shrunk smoothly
      {0, 0, {1, 1}},        // a window with no area yet
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UpscaleFactors(c.width, c.height), c.expected) << c.width << "x" << c.height;
  }
}

// --- Key tracker --------------------------------------------------------------------------

enum class Op { kDown, kRepeat, kUp, kReleaseAll };
struct Step {
  Op op;
  uint16_t usage = 0;
};

constexpr uint16_t kA = 4, kEnter = 40, kEsc = 41, kPause = 72, kRight = 79, kLShift = 225;

std::vector<uint8_t> Play(KeyTracker& keys, const std::vector<Step>& steps) {
  std::vector<uint8_t> bytes;
  for (const Step& s : steps) {
    std::vector<uint8_t> b;
    switch (s.op) {
      case Op::kDown:
        b = keys.Down(s.usage, false);
        break;
      case Op::kRepeat:
        b = keys.Down(s.usage, true);
        break;
      case Op::kUp:
        b = keys.Up(s.usage);
        break;
      case Op::kReleaseAll:
        b = keys.ReleaseAll();
        break;
    }
    bytes.insert(bytes.end(), b.begin(), b.end());
  }
  return bytes;
}

TEST(KeyTrackerTest, BytesOfPressesRepeatsAndReleases) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"extended key", {{Op::kDown, kRight}, {Op::kUp, kRight}}, {0xE0, 0x4D, 0xE0, 0xCD}},
      {"typematic repeats the make code",
       {{Op::kDown, kA}, {Op::kRepeat, kA}, {Op::kRepeat, kA}, {Op::kUp, kA}},
       {0x1E, 0x1E, 0x1E, 0x9E}},
      // The Enter of Alt+Enter is kept by the window: its repeats and release must not leak.
      {"repeat and release of a key never pressed", {{Op::kRepeat, kEnter}, {Op::kUp, kEnter}}, {}},
      {"release twice", {{Op::kDown, kEsc}, {Op::kUp, kEsc}, {Op::kUp, kEsc}}, {0x01, 0x81}},
      {"key the PC keyboard lacks", {{Op::kDown, 1000}, {Op::kRepeat, 1000}, {Op::kUp, 1000}}, {}},
      {"focus lost releases what is held, once",
       {{Op::kDown, kLShift},
        {Op::kDown, kRight},
        {Op::kReleaseAll},
        {Op::kUp, kRight},
        {Op::kUp, kLShift},
        {Op::kReleaseAll}},
       {0x2A, 0xE0, 0x4D, 0xAA, 0xE0, 0xCD}},
      {"a released key can go down again",
       {{Op::kDown, kA}, {Op::kReleaseAll}, {Op::kDown, kA}, {Op::kUp, kA}},
       {0x1E, 0x9E, 0x1E, 0x9E}},
      {"Pause sends everything on the press",
       {{Op::kDown, kPause}, {Op::kUp, kPause}},
       {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}},
  };
  for (const Case& c : cases) {
    KeyTracker keys;
    EXPECT_EQ(Play(keys, c.steps), c.bytes) << c.name;
  }
}

}  // namespace
}  // namespace host
