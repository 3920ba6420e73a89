// The further drawing operations: opaque sprites, tiles, capturing the buffer, pixels, lines and
// colour replacement, each checked against the buffer it must leave, and a random run of calls
// with arguments anywhere in their 16-bit ranges that must write nothing but the back buffer or
// the destination it was given.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "gfx/graphics.h"
#include "pc/emulator/emulated_pc.h"
#include "tests/support/frame_compare.h"

namespace {

using testing_support::SameFrame;

constexpr uint16_t kBuffer = 0x3000;
constexpr uint16_t kScreen = 0xA000;
constexpr uint16_t kDest = 0x5000;
constexpr uint16_t kImages = 0x6000;

// Everything from segment 2000h up to 8000h is watched: the buffer's segment and its
// neighbours, the destination segment and the image segments.
constexpr uint32_t kWatchBegin = 0x20000;
constexpr uint32_t kWatchEnd = 0x80000;

// Linear byte ranges [begin, end) that a call may write.
struct Range {
  uint32_t begin, end;
};
constexpr Range kBufferRange{kBuffer * 16u, kBuffer * 16u + 64000};

// The `length` bytes from seg:off, wrapping inside the segment as 16-bit offsets do.
std::vector<Range> InSegment(uint16_t seg, uint16_t off, uint32_t length) {
  const uint32_t base = seg * 16u;
  if (off + length <= 0x10000) return {{base + off, base + off + length}};
  return {{base + off, base + 0x10000}, {base, base + (off + length - 0x10000)}};
}

using Point = std::pair<int, int>;

class DrawingTest : public ::testing::Test {
 protected:
  DrawingTest() : gfx(machine) {
    gfx.SetBuffers(kBuffer, kScreen);
    // Every byte value occurs around the buffer, so an operation that strays past its end finds
    // whatever colour it is looking for.
    auto watched = Watched();
    for (size_t i = 0; i < watched.size(); ++i) watched[i] = static_cast<uint8_t>(i * 37 + i / 256);
    SetBuffer(Pattern(0));
  }

  pc::Memory& mem() { return machine.memory(); }
  std::span<uint8_t> Watched() { return mem().Raw().subspan(kWatchBegin, kWatchEnd - kWatchBegin); }
  std::vector<uint8_t> Snapshot() { return {Watched().begin(), Watched().end()}; }

  // A buffer picture in which every colour occurs on every row.
  static std::vector<uint8_t> Pattern(int seed) {
    std::vector<uint8_t> b(64000);
    for (int i = 0; i < 64000; ++i) b[i] = static_cast<uint8_t>(i % 320 * 3 + i / 320 * 11 + seed);
    return b;
  }
  std::vector<uint8_t> Buffer() {
    auto s = mem().Span(kBuffer, 0, 64000);
    return {s.begin(), s.end()};
  }
  void SetBuffer(const std::vector<uint8_t>& b) { mem().CopyIn(kBuffer, 0, b); }

  // Pixel (c, r) of the test images: every value, 0 included.
  static uint8_t ImagePixel(int c, int r) { return static_cast<uint8_t>(c * 7 + r * 13); }
  void MakeImage(uint16_t seg, uint16_t off, uint16_t word0, uint16_t height) {
    mem().Write16(seg, off, word0);
    mem().Write16(seg, static_cast<uint16_t>(off + 2), height);
    const int width = word0 >> 3;
    for (int r = 0; r < height; ++r)
      for (int c = 0; c < width; ++c)
        mem().Write8(seg, static_cast<uint16_t>(off + 4 + r * width + c), ImagePixel(c, r));
  }

  // Fails at the first watched byte outside `allowed` that differs from `before`.
  void ExpectOnlyWritten(const std::vector<uint8_t>& before, std::vector<Range> allowed) {
    std::sort(allowed.begin(), allowed.end(),
              [](const Range& a, const Range& b) { return a.begin < b.begin; });
    const auto now = Watched();
    uint32_t at = kWatchBegin;
    auto check_upto = [&](uint32_t end) {
      const uint32_t n = end > at ? end - at : 0;
      const uint32_t i = at - kWatchBegin;
      if (n && std::memcmp(&before[i], &now[i], n) != 0) {
        uint32_t k = i;
        while (before[k] == now[k]) ++k;
        ADD_FAILURE() << "byte at linear " << std::hex << kWatchBegin + k << " was written";
      }
    };
    for (const Range& r : allowed) {
      check_upto(r.begin);
      at = std::max(at, r.end);
    }
    check_upto(kWatchEnd);
  }

  // The pixels of colour c in the buffer.
  std::set<Point> PixelsOf(uint8_t c) {
    std::set<Point> s;
    const auto b = Buffer();
    for (int i = 0; i < 64000; ++i)
      if (b[i] == c) s.insert({i % 320, i / 320});
    return s;
  }

  pc::EmulatedPc machine;
  gfx::Graphics gfx;
};

TEST_F(DrawingTest, PutSpriteStoresEveryPixelInsideTheBuffer) {
  struct Case {
    uint16_t word0, height;
    int x, y;
  } cases[] = {
      {128, 16, 10, 10},
      {128, 16, -5, 10},
      {128, 16, 310, 10},
      {128, 16, 10, -3},
      {128, 16, 10, 190},
      {128, 16, 303, 183},
      {128, 16, 304, 184},
      {128, 16, -16, 0},
      {128, 16, 320, 0},
      {128, 16, 0, -16},
      {128, 16, 0, 200},
      {3200, 5, -40, 0},
      {120, 3, 100, 100},
      {8, 1, 319, 199},
      {136, 2, -3, 5},
      {2560, 200, 0, 0},
      {0x87, 16, 20, 20},
      {7, 16, 20, 20},
      {0, 16, 20, 20},
      {128, 0, 20, 20},
      {128, 16, -32768, 0},
      {128, 16, 32767, 32767},
      {24, 300, 5, -50},
      // One column or row past the edge: the last column must not land in the next row.
      {128, 16, 305, 10},
      {128, 16, 10, 185},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "word0 " << k.word0 << " height " << k.height << " at " << k.x << "," << k.y);
    SetBuffer(Pattern(0));
    MakeImage(kImages, 0, k.word0, k.height);
    std::vector<uint8_t> expected = Pattern(0);
    for (int r = 0; r < k.height; ++r)
      for (int c = 0; c < (k.word0 >> 3); ++c) {
        const int x = k.x + c, y = k.y + r;
        if (x >= 0 && x < 320 && y >= 0 && y < 200) expected[y * 320 + x] = ImagePixel(c, r);
      }
    const auto before = Snapshot();
    gfx.PutSprite(kImages, 0, static_cast<int16_t>(k.x), static_cast<int16_t>(k.y));
    EXPECT_TRUE(SameFrame(expected, Buffer()));
    ExpectOnlyWritten(before, {kBufferRange});
  }
}

TEST_F(DrawingTest, PutTile16DrawsWhatPutSpriteDrawsForTheSamePixels) {
  // The tile's header says 1 x 1 and is not read; a copy of its pixels with a 16 x 16 header is
  // drawn by PutSprite for comparison. Off the allowed positions the tile is clipped.
  constexpr uint16_t kReference = 0x7000;
  struct Case {
    uint16_t offset;
    int x, y;
  } cases[] = {
      {0, 0, 0},     {0, 304, 184}, {0, 100, 37}, {0xFF80, 50, 50},   {0, 305, 184},
      {0, 304, 185}, {0, -1, 0},    {0, 0, -1},   {0, 310, 190},      {0, -15, -15},
      {0, -16, 0},   {0, 320, 0},   {0, 0, 200},  {0, -32768, 32767},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << "offset " << k.offset << " at " << k.x << "," << k.y);
    MakeImage(kReference, k.offset, 128, 16);
    MakeImage(kImages, k.offset, 128, 16);
    mem().Write16(kImages, k.offset, 0x0008);
    mem().Write16(kImages, static_cast<uint16_t>(k.offset + 2), 0x0001);
    const auto x = static_cast<int16_t>(k.x), y = static_cast<int16_t>(k.y);

    SetBuffer(Pattern(0));
    gfx.PutSprite(kReference, k.offset, x, y);
    const auto expected = Buffer();
    SetBuffer(Pattern(0));
    const auto before = Snapshot();
    gfx.PutTile16(kImages, k.offset, x, y);
    EXPECT_TRUE(SameFrame(expected, Buffer()));
    ExpectOnlyWritten(before, {kBufferRange});
  }
}

TEST_F(DrawingTest, GetSpriteWritesTheClampedRectangle) {
  // A negative x1 or y1 is taken as 0; x2 and y2 are clamped as unsigned values.
  constexpr uint16_t kAt = 0x0100;
  struct Case {
    int x1, y1, x2, y2;
    int left, top, width, height;
  } cases[] = {
      {10, 20, 25, 35, 10, 20, 16, 16},
      {5, 5, 5, 5, 5, 5, 1, 1},
      {300, 190, 400, 300, 300, 190, 20, 10},
      {0, 0, 319, 199, 0, 0, 320, 200},
      {0, 0, 320, 200, 0, 0, 320, 200},
      {7, 3, -1, 10, 7, 3, 313, 8},
      {7, 3, 20, -1, 7, 3, 14, 197},
      {-5, -2, 10, 4, 0, 0, 11, 5},
      {319, 199, -32768, -32768, 319, 199, 1, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.x1 << "," << k.y1 << " - " << k.x2 << "," << k.y2);
    const auto before = Snapshot();
    gfx.GetSprite(kDest, kAt, static_cast<int16_t>(k.x1), static_cast<int16_t>(k.y1),
                  static_cast<int16_t>(k.x2), static_cast<int16_t>(k.y2));
    EXPECT_EQ(mem().Read16(kDest, kAt), k.width * 8);
    EXPECT_EQ(mem().Read16(kDest, kAt + 2), k.height);
    const auto buffer = Buffer();
    for (int r = 0; r < k.height; ++r)
      for (int c = 0; c < k.width; ++c)
        ASSERT_EQ(mem().Read8(kDest, static_cast<uint16_t>(kAt + 4 + r * k.width + c)),
                  buffer[(k.top + r) * 320 + k.left + c])
            << "column " << c << " row " << r;
    ExpectOnlyWritten(before, InSegment(kDest, kAt, 4 + k.width * k.height));
  }
}

TEST_F(DrawingTest, GetSpriteOfAnEmptyRectangleWritesNothing) {
  const int cases[][4] = {
      {10, 0, 9, 0}, {0, 10, 0, 9}, {400, 0, 500, 5}, {0, 250, 10, 300}, {320, 0, -1, 5},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(::testing::Message() << k[0] << "," << k[1] << " - " << k[2] << "," << k[3]);
    const auto before = Snapshot();
    gfx.GetSprite(kDest, 0x100, static_cast<int16_t>(k[0]), static_cast<int16_t>(k[1]),
                  static_cast<int16_t>(k[2]), static_cast<int16_t>(k[3]));
    ExpectOnlyWritten(before, {});
  }
}

TEST_F(DrawingTest, GetSpriteThenPutSpritePutsTheRectangleBack) {
  struct Case {
    uint16_t offset;
    int x1, y1, x2, y2;
  } cases[] = {
      {0, 10, 20, 25, 35}, {0, 0, 0, 319, 199},      {0, 311, 3, 319, 9},
      {0, 0, 190, 4, 199}, {0xFF00, 0, 0, 319, 199},  // the image runs past the end of its segment
                                                      // and wraps
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.x1 << "," << k.y1 << " - " << k.x2 << "," << k.y2);
    SetBuffer(Pattern(0));
    gfx.GetSprite(kDest, k.offset, static_cast<int16_t>(k.x1), static_cast<int16_t>(k.y1),
                  static_cast<int16_t>(k.x2), static_cast<int16_t>(k.y2));
    // Unchanged when put back over itself, and the rectangle restored over another picture.
    gfx.PutSprite(kDest, k.offset, static_cast<int16_t>(k.x1), static_cast<int16_t>(k.y1));
    EXPECT_TRUE(SameFrame(Pattern(0), Buffer()));
    const std::vector<uint8_t> original = Pattern(0);
    std::vector<uint8_t> expected = Pattern(99);
    SetBuffer(expected);
    for (int y = k.y1; y <= k.y2; ++y)
      for (int x = k.x1; x <= k.x2; ++x) expected[y * 320 + x] = original[y * 320 + x];
    gfx.PutSprite(kDest, k.offset, static_cast<int16_t>(k.x1), static_cast<int16_t>(k.y1));
    EXPECT_TRUE(SameFrame(expected, Buffer()));
  }
}

TEST_F(DrawingTest, PixelsInsideAndOutsideTheBuffer) {
  gfx.PutPixel(319, 199, 0x12FE);
  EXPECT_EQ(mem().Read8(kBuffer, 63999), 0xFE);
  EXPECT_EQ(gfx.GetPixel(319, 199), 254);
  gfx.PutPixel(0, 0, 0x80);
  EXPECT_EQ(gfx.GetPixel(0, 0), 128);
  gfx.PutPixel(12, 34, 7);
  EXPECT_EQ(mem().Read8(kBuffer, 34 * 320 + 12), 7);

  // Outside the buffer PutPixel does nothing and GetPixel gives 0, not the byte its offset
  // would name (the next row's first pixel, the last of the previous row, the memory after).
  mem().Fill(kBuffer, 0, 64000, 0x55);
  const Point outside[] = {{320, 0},         {-1, 1},        {0, 200},   {0, -1},
                           {-32768, -32768}, {32767, 32767}, {319, 200}, {320, 199}};
  for (auto [x, y] : outside) {
    SCOPED_TRACE(::testing::Message() << x << "," << y);
    const auto before = Snapshot();
    gfx.PutPixel(static_cast<int16_t>(x), static_cast<int16_t>(y), 9);
    ExpectOnlyWritten(before, {});
    EXPECT_EQ(gfx.GetPixel(static_cast<int16_t>(x), static_cast<int16_t>(y)), 0);
  }
}

TEST_F(DrawingTest, DrawLinePlotsItsPixelsWithLateMinorSteps) {
  std::vector<Point> diagonal, column;
  for (int i = 0; i <= 10; ++i) diagonal.push_back({50 + i, 50 - i});
  for (int i = 0; i <= 10; ++i) column.push_back({0, 10 - i});
  struct Case {
    int x1, y1, x2, y2;
    std::vector<Point> pixels;
  } cases[] = {
      {0,
       0,
       10,
       3,
       {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 1}, {5, 1}, {6, 1}, {7, 2}, {8, 2}, {9, 2}, {10, 3}}},
      {10,
       3,
       0,
       0,
       {{10, 3}, {9, 3}, {8, 3}, {7, 3}, {6, 2}, {5, 2}, {4, 2}, {3, 1}, {2, 1}, {1, 1}, {0, 0}}},
      {5,
       5,
       6,
       15,
       {{5, 5},
        {5, 6},
        {5, 7},
        {5, 8},
        {5, 9},
        {5, 10},
        {5, 11},
        {5, 12},
        {5, 13},
        {5, 14},
        {6, 15}}},
      {50, 50, 60, 40, diagonal},
      {0, 10, 0, 0, column},
      {7, 7, 7, 7, {{7, 7}}},
      {319, 199, 316, 199, {{319, 199}, {318, 199}, {317, 199}, {316, 199}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.x1 << "," << k.y1 << " - " << k.x2 << "," << k.y2);
    gfx.ClearBuffer(0);
    gfx.DrawLine(static_cast<int16_t>(k.x1), static_cast<int16_t>(k.y1), static_cast<int16_t>(k.x2),
                 static_cast<int16_t>(k.y2), 0x1209);
    EXPECT_EQ(PixelsOf(9), std::set<Point>(k.pixels.begin(), k.pixels.end()));
    EXPECT_EQ(PixelsOf(0).size(), 64000 - k.pixels.size());
  }
}

TEST_F(DrawingTest, DrawLineWithEndPointsOutsidePlotsOnlyThePixelsInside) {
  // Moving a line partly out of the buffer keeps the pixels that stay inside exactly where the
  // moved whole line has them: clipping neither changes the steps nor wraps into other rows.
  struct Case {
    int x1, y1, x2, y2, dx, dy;
  } cases[] = {
      {0, 0, 10, 3, -5, 0},     {0, 0, 10, 3, 314, 0},   {5, 5, 6, 15, 0, 190},
      {50, 50, 60, 40, 0, -45}, {10, 3, 0, 0, 312, 197}, {0, 10, 0, 0, -1, 0},
      {20, 0, 0, 7, -10, -3},   {0, 0, 10, 3, 0, 198},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.x1 << "," << k.y1 << " - " << k.x2 << "," << k.y2
                                      << " moved by " << k.dx << "," << k.dy);
    gfx.ClearBuffer(0);
    gfx.DrawLine(static_cast<int16_t>(k.x1), static_cast<int16_t>(k.y1), static_cast<int16_t>(k.x2),
                 static_cast<int16_t>(k.y2), 9);
    std::set<Point> expected;
    for (auto [x, y] : PixelsOf(9)) {
      if (x + k.dx >= 0 && x + k.dx < 320 && y + k.dy >= 0 && y + k.dy < 200)
        expected.insert({x + k.dx, y + k.dy});
    }
    gfx.ClearBuffer(0);
    const auto before = Snapshot();
    gfx.DrawLine(static_cast<int16_t>(k.x1 + k.dx), static_cast<int16_t>(k.y1 + k.dy),
                 static_cast<int16_t>(k.x2 + k.dx), static_cast<int16_t>(k.y2 + k.dy), 9);
    EXPECT_EQ(PixelsOf(9), expected);
    ExpectOnlyWritten(before, {kBufferRange});
  }
}

TEST_F(DrawingTest, DrawLineAcrossTheWholeCoordinateRange) {
  // Extents up to 65,535 do not overflow the walk.
  std::vector<Point> diagonal, row0, column;
  for (int t = 0; t < 200; ++t) diagonal.push_back({t, t});
  for (int x = 0; x < 320; ++x) row0.push_back({x, 0});
  for (int y = 0; y < 200; ++y) column.push_back({100, y});
  struct Case {
    int x1, y1, x2, y2;
    std::vector<Point> pixels;
  } cases[] = {
      {-32768, -32768, 32767, 32767, diagonal},
      {-32768, 0, 32767, 1, row0},  // the step to row 1 comes only at the far end
      {100, 32767, 100, -32768, column},
      {-32768, 300, 32767, 300, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.x1 << "," << k.y1 << " - " << k.x2 << "," << k.y2);
    gfx.ClearBuffer(0);
    const auto before = Snapshot();
    gfx.DrawLine(static_cast<int16_t>(k.x1), static_cast<int16_t>(k.y1), static_cast<int16_t>(k.x2),
                 static_cast<int16_t>(k.y2), 9);
    EXPECT_EQ(PixelsOf(9), std::set<Point>(k.pixels.begin(), k.pixels.end()));
    ExpectOnlyWritten(before, {kBufferRange});
  }
}

TEST_F(DrawingTest, ReplaceColourReachesTheLastByteAndNoFurther) {
  // The bytes after the buffer hold the old colour too, and must keep it.
  mem().Fill(kBuffer, 0, 0x10000, 0x42);
  auto before = Snapshot();
  gfx.ReplaceColour(0x1142, 0x2207);
  EXPECT_TRUE(SameFrame(std::vector<uint8_t>(64000, 0x07), Buffer()));
  ExpectOnlyWritten(before, {kBufferRange});

  // Only the bytes of the old colour change.
  SetBuffer(Pattern(0));
  std::vector<uint8_t> expected = Pattern(0);
  std::replace(expected.begin(), expected.end(), uint8_t{0x30}, uint8_t{0x31});
  gfx.ReplaceColour(0x30, 0x31);
  EXPECT_TRUE(SameFrame(expected, Buffer()));

  before = Snapshot();
  gfx.ReplaceColour(0x31, 0x131);
  ExpectOnlyWritten(before, {});
}

// Calls with arguments drawn from the whole 16-bit range, from near the buffer and from its
// edges. Each must leave every watched byte outside the buffer and its own destination as it
// was. The image operations take their images from segment 6000h, partly well-formed small
// images, partly whatever bytes lie at a random offset.
TEST_F(DrawingTest, RandomCallsWriteOnlyTheBufferOrTheirDestination) {
  std::mt19937 rng(20240607);
  std::uniform_int_distribution<int> byte(0, 255);
  for (auto& b : Watched()) b = static_cast<uint8_t>(byte(rng));
  constexpr int kSmallImages = 16;
  for (int i = 0; i < kSmallImages; ++i) {
    MakeImage(kImages, static_cast<uint16_t>(i * 0x1000), static_cast<uint16_t>(rng() % 400),
              static_cast<uint16_t>(rng() % 40));
  }

  auto arg = [&]() -> int16_t {
    static constexpr int16_t kEdges[] = {-32768, -17, -16, -1,  0,   1,   183, 184,  185,
                                         199,    200, 303, 304, 305, 319, 320, 32767};
    switch (rng() % 3) {
      case 0:
        return static_cast<int16_t>(rng());
      case 1:
        return static_cast<int16_t>(static_cast<int>(rng() % 800) - 240);
      default:
        return kEdges[rng() % std::size(kEdges)];
    }
  };
  auto image = [&]() -> uint16_t {
    return rng() % 2 ? static_cast<uint16_t>(rng() % kSmallImages * 0x1000)
                     : static_cast<uint16_t>(rng());
  };
  auto u = [](int16_t v) { return static_cast<uint16_t>(v); };

  // Each call returns the ranges it may write.
  using Call = std::function<std::vector<Range>(const int16_t* a, uint16_t image)>;
  const std::pair<const char*, Call> calls[] = {
      {"PutSprite",
       [&](const int16_t* a, uint16_t img) -> std::vector<Range> {
         gfx.PutSprite(kImages, img, a[0], a[1]);
         return {kBufferRange};
       }},
      {"PutSpriteKeyed",
       [&](const int16_t* a, uint16_t img) -> std::vector<Range> {
         gfx.PutSpriteKeyed(kImages, img, a[0], a[1], u(a[2]));
         return {kBufferRange};
       }},
      {"PutTile16",
       [&](const int16_t* a, uint16_t img) -> std::vector<Range> {
         gfx.PutTile16(kImages, img, a[0], a[1]);
         return {kBufferRange};
       }},
      {"GetSprite",
       [&](const int16_t* a, uint16_t) {
         gfx.GetSprite(kDest, u(a[0]), a[1], a[2], a[3], a[4]);
         const int right = std::min<int>(u(a[3]), 319), bottom = std::min<int>(u(a[4]), 199);
         const int left = std::max<int>(a[1], 0), top = std::max<int>(a[2], 0);
         if (left > right || top > bottom) return std::vector<Range>{};
         return InSegment(kDest, u(a[0]), 4 + (right - left + 1) * (bottom - top + 1));
       }},
      {"PutPixel",
       [&](const int16_t* a, uint16_t) -> std::vector<Range> {
         gfx.PutPixel(a[0], a[1], u(a[2]));
         return {kBufferRange};
       }},
      {"GetPixel",
       [&](const int16_t* a, uint16_t) -> std::vector<Range> {
         const int16_t v = gfx.GetPixel(a[0], a[1]);
         const bool inside = a[0] >= 0 && a[0] < 320 && a[1] >= 0 && a[1] < 200;
         EXPECT_EQ(v, inside ? mem().Read8(kBuffer, static_cast<uint16_t>(a[1] * 320 + a[0])) : 0);
         return {};
       }},
      {"DrawLine",
       [&](const int16_t* a, uint16_t) -> std::vector<Range> {
         gfx.DrawLine(a[0], a[1], a[2], a[3], u(a[4]));
         return {kBufferRange};
       }},
      {"ReplaceColour",
       [&](const int16_t* a, uint16_t) -> std::vector<Range> {
         gfx.ReplaceColour(u(a[0]), u(a[1]));
         return {kBufferRange};
       }},
      {"ClearBuffer",
       [&](const int16_t* a, uint16_t) -> std::vector<Range> {
         gfx.ClearBuffer(u(a[0]));
         return {kBufferRange};
       }},
      {"GetPalette",
       [&](const int16_t* a, uint16_t) {
         gfx.GetPalette(kDest, u(a[0]));
         return InSegment(kDest, u(a[0]), 1024);
       }},
      {"SetPalette",
       [&](const int16_t* a, uint16_t) -> std::vector<Range> {
         gfx.SetPalette(kDest, u(a[0]));
         return {};
       }},
      {"SetColour",
       [&](const int16_t* a, uint16_t) -> std::vector<Range> {
         gfx.SetColour(u(a[0]), u(a[1]), u(a[2]), u(a[3]));
         return {};
       }},
  };

  auto before = Snapshot();
  for (int i = 0; i < 3000; ++i) {
    const auto& [name, call] = calls[rng() % std::size(calls)];
    int16_t a[5];
    for (int16_t& v : a) v = arg();
    const uint16_t img = image();
    SCOPED_TRACE(::testing::Message()
                 << "call " << i << ": " << name << " image " << img << " args " << a[0] << " "
                 << a[1] << " " << a[2] << " " << a[3] << " " << a[4]);
    const std::vector<Range> allowed = call(a, img);
    ExpectOnlyWritten(before, allowed);
    if (HasFailure()) return;
    for (const Range& r : allowed) {
      std::copy(Watched().begin() + (r.begin - kWatchBegin),
                Watched().begin() + (r.end - kWatchBegin),
                before.begin() + (r.begin - kWatchBegin));
    }
  }
}

}  // namespace
