// Frame comparisons that report where two frames differ.
#include "tests/support/frame_compare.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

namespace testing_support {
namespace {

// Compares frames of `bytes_per_pixel` bytes a pixel; `describe` writes one pixel's value.
::testing::AssertionResult Compare(std::span<const uint8_t> expected,
                                   std::span<const uint8_t> actual, size_t bytes_per_pixel,
                                   const std::function<std::string(const uint8_t*)>& describe) {
  const size_t size = kFramePixels * bytes_per_pixel;
  // The loop below indexes both spans up to this size without a check of its own, so the sizes are
  // settled first: 64,000 bytes for palette frames, 192,000 for RGB.
  if (expected.size() != size || actual.size() != size) {
    return ::testing::AssertionFailure() << "not both frames of " << size << " bytes: expected has "
                                         << expected.size() << ", actual " << actual.size();
  }
  int count = 0, first = -1;
  // The rectangle starts inside out, so the first differing pixel sets all four sides through min
  // and max.
  int left = kFrameWidth, top = kFrameHeight, right = -1, bottom = -1;
  for (int i = 0; i < kFramePixels; ++i) {
    const size_t at = i * bytes_per_pixel;
    if (std::equal(&expected[at], &expected[at] + bytes_per_pixel, &actual[at])) continue;
    // Pixels are visited row by row, so the first one is the leftmost in the topmost row that
    // differs.
    if (count++ == 0) first = i;
    // For example, i = 645 is x 5, y 2.
    const int x = i % kFrameWidth, y = i / kFrameWidth;
    left = std::min(left, x), right = std::max(right, x);
    top = std::min(top, y), bottom = std::max(bottom, y);
  }
  if (count == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << count << " of " << kFramePixels << " pixels differ, within x " << left << ".." << right
         << ", y " << top << ".." << bottom << "; the first at (" << first % kFrameWidth << ", "
         << first / kFrameWidth << "): expected " << describe(&expected[first * bytes_per_pixel])
         << ", actual " << describe(&actual[first * bytes_per_pixel]);
}

}  // namespace

::testing::AssertionResult SameFrame(std::span<const uint8_t> expected,
                                     std::span<const uint8_t> actual) {
  // to_string takes the byte as a number, so index 65 prints as 65 and not as the letter A.
  return Compare(expected, actual, 1, [](const uint8_t* p) { return std::to_string(*p); });
}

::testing::AssertionResult SameRgbFrame(std::span<const uint8_t> expected,
                                        std::span<const uint8_t> actual) {
  return Compare(expected, actual, 3, [](const uint8_t* p) {
    // Eight bytes hold the #, six hex digits and the terminating zero.
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", p[0], p[1], p[2]);
    return std::string(text);
  });
}

}  // namespace testing_support
