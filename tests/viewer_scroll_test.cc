// The view position and its scroll rules, through the real key path: keyboard bytes, the hook's
// key table and one pass of the main loop at a time.
#include <gtest/gtest.h>

#include "tests/support/program_fixture.h"

namespace {

using testing_support::ProgramFixture;

// Plays keyboard input into a started program and checks how far the view has moved after each
// pass. The fixture loads a small two-tile map and runs up to the first frame, so each test begins
// at the same position. Hold, Press and Release feed the keys, Pass runs the loop once, and view()
// gives the position to compare.
class ScrollTest : public ::testing::Test {
 protected:
  ScrollTest() {
    f.fs->Add("map1.map", testing_support::MapText([](int c, int r) { return 1 + (c + r) % 2; }));
    f.fs->Add("grass.nen", testing_support::SolidTile(2));
    f.fs->Add("water.nen", testing_support::SolidTile(1));
    f.StartToFirstFrame();
  }
  const viewer::ViewPosition& view() { return f.program().view(); }
  // The tile and fine parts are added because the same place can be written in two ways: TileX 5
  // with FineX 20 and TileX 6 with FineX 4 are both pixel 100.
  int PixelX() { return 16 * view().TileX + view().FineX; }
  int PixelY() { return 16 * view().TileY + view().FineY; }
  void Hold(const char* key, int passes) { f.Hold(key, passes); }

  ProgramFixture f;
};

TEST_F(ScrollTest, StartPosition) {
  EXPECT_EQ(view().TileX, 5);
  EXPECT_EQ(view().TileY, 5);
  EXPECT_EQ(view().FineX, 20);
  EXPECT_EQ(view().FineY, 5);
}

TEST_F(ScrollTest, FirstRightPressGoesBackThreePixelsThenAdvancesByOne) {
  Hold("Right", 1);
  EXPECT_EQ(view().TileX, 6);
  EXPECT_EQ(view().FineX, 1);
  // From 16 * 5 + 20 = 100 to 16 * 6 + 1 = 97.
  EXPECT_EQ(PixelX(), 97);
  Hold("Right", 1);
  EXPECT_EQ(PixelX(), 98);
}

TEST_F(ScrollTest, LeftWalksFineXDownThenChangesTile) {
  Hold("Left", 1);
  EXPECT_EQ(view().FineX, 19);
  Hold("Left", 18);
  EXPECT_EQ(view().FineX, 1);
  EXPECT_EQ(view().TileX, 5);
  Hold("Left", 1);
  EXPECT_EQ(view().TileX, 4);
  EXPECT_EQ(view().FineX, 16);
}

TEST_F(ScrollTest, AtTheLimitsTheFineOffsetKeepsCounting) {
  // The first pass gives TileX 6, FineX 1; 22 tiles of 16 passes lead to TileX 28, and the
  // remaining 35 raise FineX to 36.
  Hold("Right", 1 + 22 * 16 + 35);  // to TileX 28, then 35 pixels more
  EXPECT_EQ(view().TileX, 28);
  EXPECT_EQ(view().FineX, 36);
  Hold("Left", 35);
  EXPECT_EQ(view().TileX, 28);
  EXPECT_EQ(view().FineX, 1);
  Hold("Left", 1);
  EXPECT_EQ(view().TileX, 27);

  // From TileX 27, FineX 16: 27 * 16 passes reach TileX 0, 16 more bring FineX to 0 and the last 5
  // take it below.
  Hold("KP4", 27 * 16 + 16 + 5);  // the keypad arrow sets the same entry
  EXPECT_EQ(view().TileX, 0);
  EXPECT_EQ(view().FineX, -5);

  // From TileY 5, FineY 5: 11 passes bring FineY to 16, 23 * 16 reach TileY 28, and 9 more give
  // 25.
  Hold("Down", 23 * 16 + 11 + 9);
  EXPECT_EQ(view().TileY, 28);
  EXPECT_EQ(view().FineY, 25);
  Hold("Up", 24 + 28 * 16 + 3);
  EXPECT_EQ(view().TileY, 0);
  EXPECT_EQ(view().FineY, -2);
}

// Taken together the pairs show the order: Down wins over Up, Up over Left, Left over Right.
TEST_F(ScrollTest, OneKeyActsAPassInAFixedOrder) {
  struct Case {
    std::vector<const char*> keys;
    int dx, dy;
  } cases[] = {
      {{"Down", "Right"}, 0, 1},
      {{"Up", "Down"}, 0, 1},
      {{"Up", "Left"}, 0, -1},
      {{"Left", "Right"}, -1, 0},
  };
  for (const Case& c : cases) {
    // Measured from here because each case starts where the one before it left the view.
    const int x = PixelX(), y = PixelY();
    for (const char* k : c.keys) f.Press(k);
    ASSERT_TRUE(f.Pass());
    for (const char* k : c.keys) f.Release(k);
    EXPECT_EQ(PixelX() - x, c.dx) << c.keys[0] << "+" << c.keys[1];
    EXPECT_EQ(PixelY() - y, c.dy) << c.keys[0] << "+" << c.keys[1];
  }
}

TEST_F(ScrollTest, EscEndsThePassUnlessReleasedBeforeTheLoopLooks) {
  f.Press("Esc");
  f.Release("Esc");
  EXPECT_TRUE(f.Pass());
  f.Press("Down");
  f.Press("Esc");
  EXPECT_FALSE(f.Pass());
}

TEST_F(ScrollTest, NoKeyDownDrawsNothing) {
  // A marker in screen memory: it survives a pass that draws nothing and is overwritten by the
  // next redraw.
  f.machine().memory().Write8(0xA000, 1000, 0x99);
  Hold("Up", 0);
  EXPECT_TRUE(f.Pass());
  EXPECT_EQ(f.machine().memory().Read8(0xA000, 1000), 0x99);
  Hold("Up", 1);
  EXPECT_NE(f.machine().memory().Read8(0xA000, 1000), 0x99);
}

}  // namespace
