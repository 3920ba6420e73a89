// DrawView: which map pixel each screen pixel shows, the bands of colour 0 beyond the map edges,
// tile codes that draw nothing, and images smaller than a cell.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/frame_compare.h"
#include "tests/support/program_fixture.h"
#include "viewer/palette_table.h"

namespace {

using testing_support::ProgramFixture;

// Tile pictures in which every pixel tells its place: grass colour 32 + x, water 64 + y.
std::vector<uint8_t> Gradient(bool by_column) {
  std::vector<uint8_t> p(256);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) p[y * 16 + x] = static_cast<uint8_t>(by_column ? 32 + x : 64 + y);
  return p;
}

int MapCode(int c, int r) { return (c * 3 + r) % 4 == 0 ? 2 : (c + r) % 5 == 0 ? 0 : 1; }

class ViewTest : public ::testing::Test {
 protected:
  void Start(const std::function<int(int, int)>& code = MapCode) {
    f.fs->Add("map1.map", testing_support::MapText(code));
    if (!f.fs->open_count()) {
      f.fs->Add("grass.nen", testing_support::TileFile(16, 16, Gradient(true)));
      f.fs->Add("water.nen", testing_support::TileFile(16, 16, Gradient(false)));
    }
    f.StartToFirstFrame();
  }
  // What screen pixel (X, Y) must show for the current view position.
  uint8_t Expected(int X, int Y, const std::function<int(int, int)>& code = MapCode) {
    const auto& v = f.program().view();
    const int i = (X + v.FineX) >= 0 ? (X + v.FineX) / 16 : -1;
    const int j = (Y + v.FineY) >= 0 ? (Y + v.FineY) / 16 : -1;
    if (i < 0 || i > 21 || j < 0 || j > 13) return 0;
    const int tx = (X + v.FineX) % 16, ty = (Y + v.FineY) % 16;
    switch (code(v.TileX + i, v.TileY + j)) {
      case 1:
        return static_cast<uint8_t>(32 + tx);
      case 2:
        return static_cast<uint8_t>(64 + ty);
      default:
        return 0;
    }
  }
  void ExpectFrame(const std::function<int(int, int)>& code = MapCode) {
    std::vector<uint8_t> expected(64000);
    for (int Y = 0; Y < 200; ++Y)
      for (int X = 0; X < 320; ++X) expected[Y * 320 + X] = Expected(X, Y, code);
    const auto& v = f.program().view();
    EXPECT_TRUE(testing_support::SameFrame(expected, f.Screen()))
        << "TileX " << v.TileX << " FineX " << v.FineX << ", TileY " << v.TileY << " FineY "
        << v.FineY;
  }
  void Hold(const char* key, int passes) { f.Hold(key, passes); }

  ProgramFixture f;
};

TEST_F(ViewTest, FirstFrameAndEveryFineOffset) {
  Start();
  ExpectFrame();  // FineX 20: column 0 off the left edge, column 21 on 316-319
  for (int step = 0; step < 20; ++step) {
    Hold("Right", 1);
    Hold("Down", 1);
    ExpectFrame();
  }
}

TEST_F(ViewTest, BandsOfColourZeroBeyondTheMapEdges) {
  Start();
  Hold("Right", 1 + 22 * 16 + 55);  // FineX 56 at TileX 28: a band 24 pixels wide on the right
  EXPECT_EQ(f.program().view().FineX, 56);
  ExpectFrame();
  Hold("Down", 23 * 16 + 11 + 30);  // FineY 46 at TileY 28: 22 rows at the bottom
  EXPECT_EQ(f.program().view().FineY, 46);
  ExpectFrame();
  Hold("Left", 56 + 28 * 16 + 10);  // FineX -10 at TileX 0: a band on the left
  EXPECT_EQ(f.program().view().FineX, -10);
  ExpectFrame();
  Hold("Up", 46 + 28 * 16 + 7);
  EXPECT_EQ(f.program().view().FineY, -7);
  ExpectFrame();
}

TEST_F(ViewTest, CodesOtherThanGrassAndWaterDrawNothing) {
  auto code = [](int c, int r) {
    return (c + r) % 4 == 0 ? 3 : (c + r) % 4 == 1 ? -1 : (c + r) % 4 == 2 ? 1 : 0;
  };
  Start(code);
  ExpectFrame(code);
  ProgramFixture empty;
  empty.fs->Add("map1.map", testing_support::MapText([](int, int) { return 0; }));
  empty.fs->Add("grass.nen", testing_support::SolidTile(7));
  empty.fs->Add("water.nen", testing_support::SolidTile(7));
  empty.StartToFirstFrame();
  EXPECT_TRUE(testing_support::SameFrame(std::vector<uint8_t>(64000, 0), empty.Screen()));
}

TEST_F(ViewTest, SmallImagesLeaveTheRestOfTheCellBlack) {
  // An 8 x 16 grass picture: the left half of each grass cell.
  f.fs->Add("grass.nen", testing_support::TileFile(8, 16, std::vector<uint8_t>(128, 40)));
  f.fs->Add("water.nen", testing_support::SolidTile(50));
  f.fs->Add("map1.map", testing_support::MapText([](int, int) { return 1; }));
  f.StartToFirstFrame();
  const std::vector<uint8_t> screen = f.Screen();
  // FineX 20: cells start at x = 12, 28, ...; FineY 5: rows at y = 11, 27, ...
  EXPECT_EQ(screen[20 * 320 + 12], 40);
  EXPECT_EQ(screen[20 * 320 + 19], 40);
  EXPECT_EQ(screen[20 * 320 + 20], 0);
  EXPECT_EQ(screen[20 * 320 + 27], 0);
}

}  // namespace

namespace {

TEST(Palette, TheSwitchToMode13hLoadsTheProgramsTableWhichIsTheBiosDefault) {
  ProgramFixture f;
  f.fs->Add("map1.map", testing_support::MapText([](int, int) { return 1; }));
  f.fs->Add("grass.nen", testing_support::SolidTile(2));
  f.fs->Add("water.nen", testing_support::SolidTile(1));
  ASSERT_FALSE(f.program().runtime().Start().has_value());
  f.program().Allocate();
  f.program().SwitchToMode13h();
  // The block that INT 10h 1012h loaded from, the DAC, and the BIOS's own default agree.
  const auto block =
      f.machine().memory().Span(f.program().runtime().data_segment(), runtime::kPaletteTable.offset,
                                runtime::kPaletteTable.bytes);
  EXPECT_TRUE(std::equal(block.begin(), block.end(), viewer::kPaletteTable.begin()));
  EXPECT_TRUE(std::equal(viewer::kPaletteTable.begin(), viewer::kPaletteTable.end(),
                         f.machine().vga().dac().begin()));
  EXPECT_TRUE(std::equal(viewer::kPaletteTable.begin(), viewer::kPaletteTable.end(),
                         pc::DefaultPalette().begin()));
}

}  // namespace
