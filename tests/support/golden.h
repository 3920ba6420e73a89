// Golden frames: PNGs of the screen kept in tests/golden. A frame that differs from its PNG leaves
// NAME-actual.png and NAME-diff.png in the build tree for a look at what changed; with
// TILEDEMO_UPDATE_GOLDEN=1 in the environment the PNGs are rewritten from the run instead.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

struct RgbImage {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // three bytes a pixel, row by row
};

// Each returns false with `error` set when the file cannot be read or written.
bool ReadPng(const std::string& path, RgbImage& image, std::string& error);
bool WritePng(const std::string& path, const RgbImage& image, std::string& error);

// Whether this run rewrites the golden PNGs rather than comparing with them.
bool UpdatingGoldenFrames();

// Compares a 320 x 200 frame with tests/golden/`name` (a file name such as "first.png"). In an
// updating run it writes the frame there instead, says so on standard output and succeeds.
::testing::AssertionResult MatchesGoldenFrame(const std::string& name, const RgbImage& actual);

}  // namespace testing_support
