// The back buffer and keyed sprites: clipping at every edge, the two drawing paths agreeing with
// the rule "pixel (c, r) lands at (x + c, y + r) when inside and not the key colour", and nothing
// written outside the 64,000 bytes of the buffer.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "gfx/graphics.h"
#include "pc/emulator/emulated_pc.h"
#include "tests/support/frame_compare.h"

namespace {

using testing_support::SameFrame;

constexpr uint16_t kBuffer = 0x3000;
constexpr uint16_t kScreen = 0xA000;
constexpr uint16_t kImageSeg = 0x5000;
constexpr uint8_t kBackground = 0xEE;
constexpr uint8_t kGuard = 0xA5;

class SpriteTest : public ::testing::Test {
 protected:
  SpriteTest() : gfx(machine) {
    gfx.SetBuffers(kBuffer, kScreen);
    mem().Fill(kBuffer, 0, 0x10000, kGuard);
    mem().Fill(kBuffer, 0, 64000, kBackground);
  }
  pc::Memory& mem() { return machine.memory(); }

  // An image at kImageSeg:offset; pixel (c, r) = 1 + (c * 7 + r * 13) % 250, never 0.
  void MakeImage(int width, int height, uint16_t word0 = 0, uint16_t offset = 0) {
    mem().Write16(kImageSeg, offset, word0 ? word0 : static_cast<uint16_t>(width * 8));
    mem().Write16(kImageSeg, static_cast<uint16_t>(offset + 2), static_cast<uint16_t>(height));
    for (int r = 0; r < height; ++r)
      for (int c = 0; c < width; ++c)
        mem().Write8(kImageSeg, static_cast<uint16_t>(offset + 4 + r * width + c), Pixel(c, r));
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
  void ExpectGuardIntact() {
    for (uint32_t off = 64000; off < 0x10000; ++off)
      ASSERT_EQ(mem().Read8(kBuffer, static_cast<uint16_t>(off)), kGuard) << "offset " << off;
  }

  pc::EmulatedPc machine;
  gfx::Graphics gfx;
};

TEST_F(SpriteTest, PlacementsClipAtEveryEdge) {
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

TEST_F(SpriteTest, KeyColourIsLeftOutOnBothPaths) {
  MakeImage(16, 16);
  const uint8_t key = Pixel(3, 2);  // a colour that occurs in the image
  for (auto [x, y] : {std::pair{100, 100}, std::pair{310, 190}}) {
    mem().Fill(kBuffer, 0, 64000, kBackground);
    gfx.PutSpriteKeyed(kImageSeg, 0, static_cast<int16_t>(x), static_cast<int16_t>(y),
                       static_cast<uint16_t>(0x4200 | key));  // only the low byte counts
    EXPECT_TRUE(SameFrame(Expected(16, 16, x, y, key), Buffer()));
  }
}

TEST_F(SpriteTest, EmptyAndOddHeaders) {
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

TEST_F(SpriteTest, ImageAtTheEndOfItsSegmentWrapsInsideIt) {
  // The pixels of an image that runs past offset FFFFh come from the start of its segment.
  const uint16_t offset = 0xFFF0;
  MakeImage(16, 16, 0, offset);
  gfx.PutSpriteKeyed(kImageSeg, offset, 50, 50, 0);
  EXPECT_EQ(mem().Read8(kBuffer, 50 * 320 + 50), mem().Read8(kImageSeg, 0xFFF4));
  EXPECT_EQ(mem().Read8(kBuffer, 51 * 320 + 50), mem().Read8(kImageSeg, 0x0004));
  ExpectGuardIntact();
}

TEST_F(SpriteTest, RandomPlacementsMatchTheRule) {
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

TEST_F(SpriteTest, ClearAndShowTouchExactly64000Bytes) {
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

}  // namespace
