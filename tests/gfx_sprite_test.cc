// The back buffer and keyed sprites: clipping at every edge, the two drawing paths agreeing with
// the rule "pixel (c, r) lands at (x + c, y + r) when inside and not the key colour", and nothing
// written outside the 64,000 bytes of the buffer.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "gfx/graphics.h"
#include "gfx/keyed_blend.h"
#include "gfx/simd_level.h"
#include "pc/emulator/emulated_pc.h"
#include "tests/support/frame_compare.h"

namespace {

using testing_support::SameFrame;

constexpr uint16_t kBuffer = 0x3000;
constexpr uint16_t kScreen = 0xA000;
constexpr uint16_t kImageSeg = 0x5000;
constexpr uint8_t kBackground = 0xEE;
constexpr uint8_t kGuard = 0xA5;

// Every test of PutSpriteKeyed runs once for each level of the keyed blend the processor has.
class SpriteTest : public ::testing::TestWithParam<gfx::SimdLevel> {
 protected:
  SpriteTest() : gfx(machine) {
    gfx::UseSimdLevel(GetParam());
    gfx.SetBuffers(kBuffer, kScreen);
    mem().Fill(kBuffer, 0, 0x10000, kGuard);
    mem().Fill(kBuffer, 0, 64000, kBackground);
  }
  pc::Memory& mem() { return machine.memory(); }

  // An image at segment:offset (kImageSeg:offset by default), its pixels wrapping inside the
  // segment; pixel (c, r) = 1 + (c * 7 + r * 13) % 250, never 0.
  void MakeImage(int width, int height, uint16_t word0 = 0, uint16_t offset = 0,
                 uint16_t segment = kImageSeg) {
    mem().Write16(segment, offset, word0 ? word0 : static_cast<uint16_t>(width * 8));
    mem().Write16(segment, static_cast<uint16_t>(offset + 2), static_cast<uint16_t>(height));
    for (int r = 0; r < height; ++r)
      for (int c = 0; c < width; ++c)
        mem().Write8(segment, static_cast<uint16_t>(offset + 4 + r * width + c), Pixel(c, r));
  }
  static uint8_t Pixel(int c, int r) { return static_cast<uint8_t>(1 + (c * 7 + r * 13) % 250); }

  // The buffer as the rule says it must be after drawing the image of MakeImage at (x, y).
  std::vector<uint8_t> Expected(int width, int height, int x, int y, uint8_t key) {
    std::vector<uint8_t> b(64000, kBackground);
    for (int r = 0; r < height; ++r)
      for (int c = 0; c < width; ++c) {
        const int X = x + c, Y = y + r;
        if (X >= 0 && X < 320 && Y >= 0 && Y < 200 && Pixel(c, r) != key)
          b[Y * 320 + X] = Pixel(c, r);
      }
    return b;
  }
  std::vector<uint8_t> Buffer() {
    auto s = mem().Span(kBuffer, 0, 64000);
    return {s.begin(), s.end()};
  }
  // The rule carried out pixel by pixel in drawing order (rows from the top, each from the left)
  // on a copy of memory: what the buffer must hold when the image shares bytes with it, and its
  // own pixels change as it is drawn.
  std::vector<uint8_t> DrawnInOrder(uint16_t segment, uint16_t offset, int x, int y, uint8_t key) {
    const auto raw = mem().Raw();
    std::vector<uint8_t> m(raw.begin(), raw.end());
    const auto at = [&](uint16_t seg, int off) -> uint8_t& {
      return m[seg * 16u + static_cast<uint16_t>(off)];
    };
    const int width = (at(segment, offset) | at(segment, offset + 1) << 8) >> 3;
    const int height = at(segment, offset + 2) | at(segment, offset + 3) << 8;
    for (int r = 0; r < height; ++r)
      for (int c = 0; c < width; ++c) {
        const uint8_t v = at(segment, offset + 4 + r * width + c);
        const int X = x + c, Y = y + r;
        if (X >= 0 && X < 320 && Y >= 0 && Y < 200 && v != key) at(kBuffer, Y * 320 + X) = v;
      }
    return {m.begin() + kBuffer * 16, m.begin() + kBuffer * 16 + 64000};
  }
  void ExpectGuardIntact() {
    for (uint32_t off = 64000; off < 0x10000; ++off)
      ASSERT_EQ(mem().Read8(kBuffer, static_cast<uint16_t>(off)), kGuard) << "offset " << off;
  }

  pc::EmulatedPc machine;
  gfx::Graphics gfx;
};

TEST_P(SpriteTest, PlacementsClipAtEveryEdge) {
  struct Case {
    int width, height, x, y;
  } cases[] = {
      {16, 16, 10, 10},    {16, 16, -5, 10},       {16, 16, 310, 10},  {16, 16, 10, -3},
      {16, 16, 10, 190},   {16, 16, 303, 183},     {16, 16, 304, 184}, {16, 16, -16, 0},
      {16, 16, 320, 0},    {16, 16, 0, -16},       {16, 16, 0, 200},   {400, 5, -40, 0},
      {16, 16, -15, -15},  {16, 16, 319, 199},     {1, 1, 0, 0},       {320, 200, 0, 0},
      {16, 16, -32768, 0}, {16, 16, 32767, 32767}, {3, 300, 5, -50},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.width << "x" << k.height << " at " << k.x << "," << k.y);
    mem().Fill(kBuffer, 0, 64000, kBackground);
    MakeImage(k.width, k.height);
    gfx.PutSpriteKeyed(kImageSeg, 0, static_cast<int16_t>(k.x), static_cast<int16_t>(k.y), 0);
    EXPECT_TRUE(SameFrame(Expected(k.width, k.height, k.x, k.y, 0), Buffer()));
    ExpectGuardIntact();
  }
}

// A 16 x 16 tile over each edge and corner by every amount from 1 to 15 pixels: the key colour
// nowhere, only in a pixel that does not show, or in one that does, for colour 0 and another.
TEST_P(SpriteTest, TilesOverEveryEdgeByEveryAmount) {
  std::vector<std::pair<int, int>> placements;
  for (int by = 1; by < 16; ++by) {
    placements.insert(
        placements.end(),
        {{-by, 50}, {320 - 16 + by, 50}, {100, -by}, {100, 200 - 16 + by}, {-by, 200 - 16 + by}});
  }
  placements.insert(placements.end(), {{-7, -5}, {313, 190}, {310, -9}});
  struct Keyed {
    const char* where;
    bool shows;  // where the one key-coloured pixel goes: shown, hidden, or (none) nowhere
    bool none;
  } keyeds[] = {{"nowhere", false, true}, {"hidden", false, false}, {"shown", true, false}};
  for (const uint8_t key : {uint8_t{0}, uint8_t{251}}) {  // MakeImage's pixels are 1 to 250
    for (const Keyed& k : keyeds) {
      for (const auto& [x, y] : placements) {
        SCOPED_TRACE(::testing::Message()
                     << "key " << int{key} << " " << k.where << ", at " << x << "," << y);
        MakeImage(16, 16);
        if (!k.none) {
          // The first pixel, in row order, that shows (or does not).
          int at = 0;
          for (; at < 256; ++at) {
            const int X = x + at % 16, Y = y + at / 16;
            if ((X >= 0 && X < 320 && Y >= 0 && Y < 200) == k.shows) break;
          }
          mem().Write8(kImageSeg, static_cast<uint16_t>(4 + at), key);
        }
        std::vector<uint8_t> want(64000, kBackground);
        for (int r = 0; r < 16; ++r)
          for (int c = 0; c < 16; ++c) {
            const int X = x + c, Y = y + r;
            const uint8_t v = mem().Read8(kImageSeg, static_cast<uint16_t>(4 + r * 16 + c));
            if (X >= 0 && X < 320 && Y >= 0 && Y < 200 && v != key) want[Y * 320 + X] = v;
          }
        mem().Fill(kBuffer, 0, 64000, kBackground);
        gfx.PutSpriteKeyed(kImageSeg, 0, static_cast<int16_t>(x), static_cast<int16_t>(y), key);
        ASSERT_TRUE(SameFrame(want, Buffer()));
      }
    }
  }
  ExpectGuardIntact();
}

TEST_P(SpriteTest, KeyColourIsLeftOutOnBothPaths) {
  MakeImage(16, 16);
  const uint8_t key = Pixel(3, 2);  // a colour that occurs in the image
  for (auto [x, y] : {std::pair{100, 100}, std::pair{310, 190}}) {
    mem().Fill(kBuffer, 0, 64000, kBackground);
    gfx.PutSpriteKeyed(kImageSeg, 0, static_cast<int16_t>(x), static_cast<int16_t>(y),
                       static_cast<uint16_t>(0x4200 | key));  // only the low byte counts
    EXPECT_TRUE(SameFrame(Expected(16, 16, x, y, key), Buffer()));
  }
}

TEST_P(SpriteTest, EmptyAndOddHeaders) {
  // Width word 0087h reads as 16 pixels; 0-7 or a height of 0 draw nothing.
  MakeImage(16, 16, 0x0087);
  gfx.PutSpriteKeyed(kImageSeg, 0, 20, 20, 0);
  EXPECT_TRUE(SameFrame(Expected(16, 16, 20, 20, 0), Buffer()));
  for (auto [word0, height] : {std::pair{7, 16}, std::pair{0, 16}, std::pair{128, 0}}) {
    mem().Fill(kBuffer, 0, 64000, kBackground);
    mem().Write16(kImageSeg, 0, static_cast<uint16_t>(word0));
    mem().Write16(kImageSeg, 2, static_cast<uint16_t>(height));
    gfx.PutSpriteKeyed(kImageSeg, 0, 20, 20, 0);
    EXPECT_TRUE(SameFrame(std::vector<uint8_t>(64000, kBackground), Buffer()));
  }
  // Key 0100h keys colour 0: the zero pixels of an image leave the buffer showing.
  MakeImage(16, 16);
  mem().Write8(kImageSeg, 4 + 17, 0);
  mem().Fill(kBuffer, 0, 64000, kBackground);
  gfx.PutSpriteKeyed(kImageSeg, 0, 20, 20, 0x0100);
  EXPECT_EQ(mem().Read8(kBuffer, 21 * 320 + 21), kBackground);
  EXPECT_EQ(mem().Read8(kBuffer, 21 * 320 + 22), Pixel(2, 1));
  // An image made only of the key colour changes nothing.
  mem().Fill(kBuffer, 0, 64000, kBackground);
  MakeImage(16, 16);
  mem().Fill(kImageSeg, 4, 256, 9);
  gfx.PutSpriteKeyed(kImageSeg, 0, 20, 20, 9);
  EXPECT_TRUE(SameFrame(std::vector<uint8_t>(64000, kBackground), Buffer()));
}

TEST_P(SpriteTest, ImageAtTheEndOfItsSegmentWrapsInsideIt) {
  // The pixels of an image that runs past offset FFFFh come from the start of its segment.
  const uint16_t offset = 0xFFF0;
  MakeImage(16, 16, 0, offset);
  gfx.PutSpriteKeyed(kImageSeg, offset, 50, 50, 0);
  EXPECT_EQ(mem().Read8(kBuffer, 50 * 320 + 50), mem().Read8(kImageSeg, 0xFFF4));
  EXPECT_EQ(mem().Read8(kBuffer, 51 * 320 + 50), mem().Read8(kImageSeg, 0x0004));
  ExpectGuardIntact();
}

// Where an image lies in memory decides how it is read: in place, 16 pixels at a time, or row by
// row when its pixels wrap at the end of their segment, share bytes with the buffer or lie at
// either end of memory. Every way stores what the rule says and nothing outside the buffer.
TEST_P(SpriteTest, ImagesAnywhereInMemoryMatchTheRule) {
  struct Case {
    const char* name;
    uint16_t segment, offset;
    int width, height, x, y;
    bool overlaps_buffer = false;
  } cases[] = {
      {"whole tile", kImageSeg, 0, 16, 16, 10, 10},
      {"left rows partial", kImageSeg, 0, 16, 16, -5, 10},
      {"one column left", kImageSeg, 0, 16, 16, -15, 30},
      {"right rows partial", kImageSeg, 0, 16, 16, 310, 10},
      {"one column right", kImageSeg, 0, 16, 16, 319, 199},
      {"right edge exactly", kImageSeg, 0, 16, 16, 304, 184},
      {"narrow", kImageSeg, 0, 5, 7, 100, 50},
      {"narrow at the right edge", kImageSeg, 0, 5, 7, 317, 50},
      {"17 wide, left partial", kImageSeg, 0, 17, 3, -1, 0},
      {"33 wide, right partial", kImageSeg, 0, 33, 9, 300, 190},
      {"wider than the buffer", kImageSeg, 0, 400, 5, -40, 0},
      {"as wide as the buffer", kImageSeg, 0, 320, 2, 0, 198},
      {"ends at its segment's end", kImageSeg, 0xFEFC, 16, 16, 60, 60},
      {"wraps at its segment's end", kImageSeg, 0xFFF0, 16, 16, 50, 50},
      {"wraps, clipped left and bottom", kImageSeg, 0xFF80, 16, 16, -3, 195},
      {"header wraps", kImageSeg, 0xFFFE, 16, 16, 20, 20},
      {"start of memory", 0x0000, 0x0000, 16, 16, 5, 5},
      {"start of memory, right partial", 0x0000, 0x0000, 16, 16, 308, 5},
      {"just inside the read margin", 0x0000, 0x000C, 16, 16, 309, 70},
      {"end of memory", 0xFFFF, 0xFEFC, 16, 16, 40, 40},
      {"end of memory, left partial", 0xFFFF, 0xFEFC, 16, 16, -9, 40},
      {"end of memory, right partial", 0xFFFF, 0xFEFC, 16, 16, 312, 8},
      {"inside the buffer, drawn 8 pixels right of itself", kBuffer, 20 * 320 + 100, 16, 16, 112,
       20, true},
      {"inside the buffer, drawn left of itself", kBuffer, 20 * 320 + 100, 16, 16, 96, 20, true},
      {"as wide as the buffer, drawn a pixel right of itself", kBuffer, 20 * 320 - 4, 320, 16, 1,
       20, true},
      {"ends where the buffer starts", kBuffer - 0x11, 0x000C, 16, 16, 30, 30},
      {"its header where the buffer ends", kBuffer, 64000, 16, 16, 30, 30},
      {"ends in the buffer's first row", kBuffer - 0x10, 0x00F0, 16, 16, 0, 0, true},
      {"starts in the buffer's last row", kBuffer, 63900, 16, 16, 250, 195, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    mem().Fill(kBuffer, 0, 0x10000, kGuard);
    mem().Fill(kBuffer, 0, 64000, kBackground);
    MakeImage(k.width, k.height, 0, k.offset, k.segment);
    const uint8_t key = Pixel(2, 1);
    const std::vector<uint8_t> expected = k.overlaps_buffer
                                              ? DrawnInOrder(k.segment, k.offset, k.x, k.y, key)
                                              : Expected(k.width, k.height, k.x, k.y, key);
    const auto guard = mem().Span(kBuffer, 64000, 0x10000 - 64000);
    const std::vector<uint8_t> guard_before(guard.begin(), guard.end());
    gfx.PutSpriteKeyed(k.segment, k.offset, static_cast<int16_t>(k.x), static_cast<int16_t>(k.y),
                       key);
    EXPECT_TRUE(SameFrame(expected, Buffer()));
    EXPECT_TRUE(std::equal(guard.begin(), guard.end(), guard_before.begin()));
  }
}

TEST_P(SpriteTest, RandomPlacementsMatchTheRule) {
  std::mt19937 rng(7);
  for (int i = 0; i < 300; ++i) {
    const int width = 1 + static_cast<int>(rng() % 400);
    const int height = 1 + static_cast<int>(rng() % 150);
    const int x = static_cast<int>(rng() % 800) - 400;
    const int y = static_cast<int>(rng() % 500) - 250;
    SCOPED_TRACE(::testing::Message() << width << "x" << height << " at " << x << "," << y);
    mem().Fill(kBuffer, 0, 64000, kBackground);
    MakeImage(width, height);
    const uint8_t key = Pixel(static_cast<int>(rng() % width), 0);
    gfx.PutSpriteKeyed(kImageSeg, 0, static_cast<int16_t>(x), static_cast<int16_t>(y), key);
    ASSERT_TRUE(SameFrame(Expected(width, height, x, y, key), Buffer()));
  }
  ExpectGuardIntact();
}

TEST_P(SpriteTest, ClearAndShowTouchExactly64000Bytes) {
  gfx.ClearBuffer(0x1234);
  EXPECT_TRUE(SameFrame(std::vector<uint8_t>(64000, 0x34), Buffer()));
  ExpectGuardIntact();
  mem().Fill(kScreen, 0, 0x10000, kGuard);
  mem().Write8(kBuffer, 63999, 0x77);
  gfx.ShowBuffer();
  EXPECT_TRUE(SameFrame(Buffer(), mem().Span(kScreen, 0, 64000)));
  EXPECT_EQ(mem().Read8(kScreen, 63999), 0x77);
  for (uint32_t off = 64000; off < 0x10000; ++off)
    ASSERT_EQ(mem().Read8(kScreen, static_cast<uint16_t>(off)), kGuard);
}

// The levels of the keyed blend this build and processor have, each test run on every one.
std::vector<gfx::SimdLevel> Levels() {
  std::vector<gfx::SimdLevel> levels;
  for (const gfx::SimdLevel level : gfx::kSimdLevels) {
    if (gfx::HasSimdLevel(level)) levels.push_back(level);
  }
  return levels;
}

INSTANTIATE_TEST_SUITE_P(EveryLevel, SpriteTest, ::testing::ValuesIn(Levels()),
                         [](const ::testing::TestParamInfo<gfx::SimdLevel>& info) {
                           return std::string(gfx::SimdLevelName(info.param));
                         });

// The 16-pixel blend on its own at every level this processor has: every visible width left over
// after whole blocks, its window running on past the visible part or ending at the buffer's right
// edge, rows clipped at the top and bottom, a whole 16 x 16 tile (its eight-row halves each with
// and without the key colour, keyed on colour 0 and on another), and the bytes beside the image
// read but never stored.
TEST(KeyedBlendTest, EveryWindowStoresWhatTheRuleSays) {
  constexpr uint8_t kBack = 0xEE;
  const int widths[] = {1, 5, 15, 16, 17, 31, 32, 33, 320, 400};
  const int xs[] = {-40, -17, -16, -15, -1, 0, 1, 150, 287, 288, 303, 304, 305, 310, 318, 319};
  const int ys[] = {-3, 0, 190};
  // Which rows hold the key colour: rows with none, rows of nothing else and rows that mix the
  // two; only the bottom half's rows, or only the top half's; none at all.
  struct Pattern {
    const char* name;
    bool (*keyed)(int c, int r);
  } patterns[] = {
      {"mixed rows", [](int c, int r) { return r % 3 == 1 || (r % 3 == 2 && (c + r) % 4 == 0); }},
      {"key in the bottom half", [](int c, int r) { return r >= 8 && c == 5; }},
      {"key in the top half", [](int c, int r) { return r == 7 && c == 15; }},
      {"no key", [](int, int) { return false; }},
  };
  // Colour 0, the viewer's key, which a whole tile tests for in a way of its own, and another.
  for (const uint8_t kKey : {uint8_t{3}, uint8_t{0}}) {
    SCOPED_TRACE(::testing::Message() << "key " << int{kKey});
    for (const gfx::SimdLevel level : Levels()) {
      SCOPED_TRACE(gfx::SimdLevelName(level));
      for (const Pattern& pattern : patterns) {
        SCOPED_TRACE(pattern.name);
        for (const int width : widths) {
          for (const int height : {12, 16}) {
            // The image with kReadMargin bytes of the key's neighbour colour either side: a stored
            // byte from beside the image shows up as that colour.
            const int margin = static_cast<int>(gfx::keyed::kReadMargin);
            std::vector<uint8_t> image(static_cast<size_t>(margin + width * height + margin), 0x99);
            for (int r = 0; r < height; ++r)
              for (int c = 0; c < width; ++c)
                image[margin + r * width + c] =
                    pattern.keyed(c, r) ? kKey : static_cast<uint8_t>(10 + c % 200);
            const uint8_t* pixels = image.data() + margin;
            for (const int x : xs) {
              for (const int y : ys) {
                SCOPED_TRACE(::testing::Message()
                             << width << " x " << height << " at " << x << "," << y);
                std::vector<uint8_t> want(64000, kBack);
                for (int r = 0; r < height; ++r)
                  for (int c = 0; c < width; ++c) {
                    const int X = x + c, Y = y + r;
                    const uint8_t v = pixels[r * width + c];
                    if (X >= 0 && X < 320 && Y >= 0 && Y < 200 && v != kKey) want[Y * 320 + X] = v;
                  }
                std::vector<uint8_t> got(64000, kBack);
                ASSERT_TRUE(
                    gfx::keyed::DrawImageAt(level, got.data(), pixels, width, height, x, y, kKey));
                ASSERT_TRUE(SameFrame(want, got));
              }
            }
          }
        }
      }
    }
  }
}

// TILEDEMO_SIMD's value against the levels a processor has: the fastest when unset or empty, a
// level by its name, and a message for a name that is none or a level the processor lacks.
TEST(SimdLevelTest, TheRequestedLevelOrWhyNot) {
  using gfx::SimdLevel;
  const auto sse2_machine = [](SimdLevel level) {
    return level == SimdLevel::kPortable || level == SimdLevel::kSse2;
  };
  const auto avx512_machine = [](SimdLevel level) {
    return level == SimdLevel::kPortable || level == SimdLevel::kSse2 ||
           level == SimdLevel::kAvx512;
  };
  const auto arm_machine = [](SimdLevel level) {
    return level == SimdLevel::kPortable || level == SimdLevel::kNeon;
  };
  struct Case {
    const char* requested;
    bool (*has)(SimdLevel);
    SimdLevel level;
    const char* error;  // empty: none
  } cases[] = {
      {nullptr, avx512_machine, SimdLevel::kAvx512, ""},
      {"", sse2_machine, SimdLevel::kSse2, ""},
      {nullptr, arm_machine, SimdLevel::kNeon, ""},
      {"portable", avx512_machine, SimdLevel::kPortable, ""},
      {"sse2", avx512_machine, SimdLevel::kSse2, ""},
      {"avx512", avx512_machine, SimdLevel::kAvx512, ""},
      {"neon", arm_machine, SimdLevel::kNeon, ""},
      {"avx512", sse2_machine, SimdLevel::kPortable,
       "TILEDEMO_SIMD=avx512: this processor or build lacks that level; here: portable, sse2"},
      {"neon", avx512_machine, SimdLevel::kPortable,
       "TILEDEMO_SIMD=neon: this processor or build lacks that level; here: portable, sse2, "
       "avx512"},
      {"AVX512", avx512_machine, SimdLevel::kPortable,
       "TILEDEMO_SIMD=AVX512 names no SIMD level (portable, sse2, avx512, neon or simd128); here: "
       "portable, sse2, avx512"},
      {"sse", sse2_machine, SimdLevel::kPortable,
       "TILEDEMO_SIMD=sse names no SIMD level (portable, sse2, avx512, neon or simd128); here: "
       "portable, sse2"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.requested ? k.requested : "(unset)");
    const gfx::SimdChoice choice = gfx::ChooseSimdLevel(k.requested, k.has);
    EXPECT_EQ(choice.error, k.error);
    if (choice.error.empty()) {
      EXPECT_EQ(choice.level, k.level);
    }
  }
  // This processor's own: every level it has can be chosen, and the best is among them.
  EXPECT_TRUE(gfx::HasSimdLevel(SimdLevel::kPortable));
  EXPECT_TRUE(gfx::HasSimdLevel(gfx::BestSimdLevel()));
}

}  // namespace
