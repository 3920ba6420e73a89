// Whole-frame comparisons of the 320 x 200 screen and back buffer. A failure says how many pixels
// differ, the rectangle they lie in and the first of them with both values, where comparing the
// vectors would print 64,000 bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>

namespace testing_support {

inline constexpr int kFrameWidth = 320;
inline constexpr int kFrameHeight = 200;
inline constexpr int kFramePixels = kFrameWidth * kFrameHeight;

// Frames of one palette index a pixel: EXPECT_TRUE(SameFrame(expected, actual)).
::testing::AssertionResult SameFrame(std::span<const uint8_t> expected,
                                     std::span<const uint8_t> actual);

// Frames of three bytes a pixel (red, green, blue), as a PNG of the screen decodes.
::testing::AssertionResult SameRgbFrame(std::span<const uint8_t> expected,
                                        std::span<const uint8_t> actual);

}  // namespace testing_support
