// tiledemo-icon-png, which makes the desktop's icons: each size shows the window's own icon,
// pixel for pixel where it is enlarged and block by block where it is made smaller.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/sdl/icon.h"
#include "tests/support/golden.h"

namespace {

// The icon's colour at (x, y) as red, green, blue.
uint8_t IconChannel(int x, int y, int channel) {
  // Pixels are stored row by row, so y steps over whole rows of kIconSize.
  const uint32_t argb = host::WindowIcon()[y * host::kIconSize + x];
  // Channel 0 shifts by 16, 1 by 8 and 2 by 0; the cast drops the bits above, alpha included.
  return static_cast<uint8_t>(argb >> (16 - 8 * channel));
}

int RunTool(const std::string& arguments) {
  const int status = std::system((std::string(TILEDEMO_ICON_PNG) + " " + arguments).c_str());
  // A command that did not exit normally gives -1, which matches neither the 0 nor the 64 expected
  // below.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class IconSizeTest : public testing::TestWithParam<int> {};

TEST_P(IconSizeTest, ShowsTheWindowsIcon) {
  const int size = GetParam();
  const std::string path = testing::TempDir() + "icon-" + std::to_string(size) + ".png";
  ASSERT_EQ(RunTool(std::to_string(size) + " " + path), 0);
  testing_support::RgbImage image;
  std::string error;
  ASSERT_TRUE(testing_support::ReadPng(path, image, error)) << error;
  ASSERT_EQ(image.width, size);
  ASSERT_EQ(image.height, size);
  // Side of the square of icon pixels averaged into one output pixel; 1 means no averaging.
  const int block = size < host::kIconSize ? host::kIconSize / size : 1;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      for (int c = 0; c < 3; ++c) {
        int want = 0;
        if (block > 1) {
          int sum = 0;
          for (int dy = 0; dy < block; ++dy) {
            for (int dx = 0; dx < block; ++dx)
              sum += IconChannel(x * block + dx, y * block + dy, c);
          }
          // Adding half the divisor rounds to nearest: for a block of 2, a sum of 10 gives 12 / 4
          // = 3.
          want = (sum + block * block / 2) / (block * block);
        } else {
          // Multiplying before dividing keeps the integer division from losing the position.
          want = IconChannel(x * host::kIconSize / size, y * host::kIconSize / size, c);
        }
        ASSERT_EQ(image.rgb[(y * size + x) * 3 + c], want) << "pixel " << x << "," << y;
      }
    }
  }
  // A failed ASSERT returns earlier, so a failing size leaves its PNG behind.
  std::filesystem::remove(path);
}

INSTANTIATE_TEST_SUITE_P(HicolorSizes, IconSizeTest, testing::Values(16, 32, 48, 64, 256));

TEST(IconPngTest, RefusesSizesItCannotDraw) {
  const std::string path = testing::TempDir() + "icon-bad.png";
  for (const char* size : {"0", "24", "2048", "big"}) {
    EXPECT_EQ(RunTool(std::string(size) + " " + path), 64) << size;
  }
  EXPECT_EQ(RunTool("32"), 64);
  // Every refused run with a path shares this one, so a single check covers them all.
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
