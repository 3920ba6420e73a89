// Reading and writing the golden PNGs, and the evidence that a mismatch leaves behind.
#include "tests/support/golden.h"

#include <png.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "host/files/output_file.h"
#include "host/files/png_bytes.h"
#include "tests/support/frame_compare.h"

namespace testing_support {
namespace {

namespace fs = std::filesystem;

// Differing pixels bright red; the rest the golden frame in dim grey, enough to tell where on the
// screen the red lies.
RgbImage DiffImage(const RgbImage& expected, const RgbImage& actual) {
  // The vector starts out zeroed, so a differing pixel needs only its red byte set to become pure
  // red.
  RgbImage diff{expected.width, expected.height, std::vector<uint8_t>(expected.rgb.size())};
  // Both images must have the same size, since offsets from the expected one index the actual one;
  // MatchesGoldenFrame calls this only once that is established.
  for (size_t i = 0; i < diff.rgb.size(); i += 3) {
    const uint8_t* e = &expected.rgb[i];
    if (std::memcmp(e, &actual.rgb[i], 3) != 0) {
      diff.rgb[i] = 255;
      continue;
    }
    // The weights add up to 1000, so white (255, 255, 255) gives a luma of 255.
    const int luma = (299 * e[0] + 587 * e[1] + 114 * e[2]) / 1000;
    // This squeezes 0..255 into 32..95: black becomes 32 and white 95, so the unchanged part stays
    // dim yet visible.
    diff.rgb[i] = diff.rgb[i + 1] = diff.rgb[i + 2] = static_cast<uint8_t>(32 + luma / 4);
  }
  return diff;
}

}  // namespace

// Reads in libpng's two steps: the first takes the header and gives the dimensions, the second
// decodes into a buffer sized from them.
bool ReadPng(const std::string& path, RgbImage& image, std::string& error) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) {
    error = path + ": " + png.message;
    return false;
  }
  // The format must be chosen before PNG_IMAGE_SIZE and the second step, which both depend on it.
  // libpng then converts other pixel layouts to three bytes a pixel, so a 320 x 200 file needs
  // 192,000 bytes.
  png.format = PNG_FORMAT_RGB;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.rgb.resize(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr)) {
    error = path + ": " + png.message;
    png_image_free(&png);
    return false;
  }
  return true;
}

bool WritePng(const std::string& path, const RgbImage& image, std::string& error) {
  // The encoder is handed a bare pointer, so the buffer must really hold width x height x 3 bytes.
  // Testing for positive dimensions first keeps a negative width from turning into a huge size_t.
  if (image.width <= 0 || image.height <= 0 ||
      image.rgb.size() != static_cast<size_t>(image.width) * image.height * 3) {
    error = path + ": not an RGB image of " + std::to_string(image.width) + " x " +
            std::to_string(image.height);
    return false;
  }
  std::string png;
  if (!host::EncodePng(image.width, image.height, host::PngPixels::kRgb, image.rgb.data(), {}, png,
                       error)) {
    error = path + ": " + error;
    return false;
  }
  return host::WriteOutputFile(path, png, error);
}

// Only the exact value 1 counts; unset, empty, "0" or "yes" all mean comparing.
bool UpdatingGoldenFrames() {
  const char* value = std::getenv("TILEDEMO_UPDATE_GOLDEN");
  return value && std::strcmp(value, "1") == 0;
}

::testing::AssertionResult MatchesGoldenFrame(const std::string& name, const RgbImage& actual) {
  const fs::path golden = fs::path(TILEDEMO_GOLDEN_DIR) / name;
  // The size is checked ahead of the update branch, so a frame of the wrong size cannot replace a
  // golden one.
  if (actual.width != kFrameWidth || actual.height != kFrameHeight ||
      actual.rgb.size() != kFramePixels * 3u) {
    return ::testing::AssertionFailure() << name << ": the frame is " << actual.width << " x "
                                         << actual.height << ", not 320 x 200";
  }
  std::string error;
  if (UpdatingGoldenFrames()) {
    if (!WritePng(golden.string(), actual, error)) {
      return ::testing::AssertionFailure() << "cannot rewrite the golden frame: " << error;
    }
    std::cout << "[ UPDATED  ] golden frame " << golden.string() << std::endl;
    return ::testing::AssertionSuccess();
  }

  // Evidence of an earlier failure is removed once the frame matches again, so that what lies in
  // the folder always belongs to the last run.
  const fs::path folder(TILEDEMO_TEST_OUTPUT_DIR);
  // "first.png" gives first-actual.png and first-diff.png.
  const std::string stem = fs::path(name).stem().string();
  const fs::path actual_path = folder / (stem + "-actual.png");
  const fs::path diff_path = folder / (stem + "-diff.png");
  // With an error code these calls do not throw on a file system error, and a file that is not
  // there is no error at all.
  std::error_code ignored;
  fs::remove(actual_path, ignored);
  fs::remove(diff_path, ignored);

  RgbImage expected;
  std::string difference;
  // Becomes true only when both frames have been found to be 320 x 200, which the difference image
  // relies on.
  bool comparable = false;
  if (!ReadPng(golden.string(), expected, error)) {
    difference = "the golden frame cannot be read: " + error;
  } else if (expected.width != kFrameWidth || expected.height != kFrameHeight) {
    difference = "the golden frame is " + std::to_string(expected.width) + " x " +
                 std::to_string(expected.height) + ", not 320 x 200";
  } else if (const ::testing::AssertionResult same = SameRgbFrame(expected.rgb, actual.rgb)) {
    return same;
  } else {
    difference = same.message();
    comparable = true;
  }

  ::testing::AssertionResult failure = ::testing::AssertionFailure();
  failure << name << " differs from its golden frame " << golden.string() << ": " << difference;
  // A failure here needs no report of its own, because writing the PNG below then fails and says
  // why.
  fs::create_directories(folder, ignored);
  // Trouble in keeping the evidence only adds a note; the mismatch itself is still what the test
  // reports.
  if (WritePng(actual_path.string(), actual, error)) {
    failure << "\n  actual frame: " << actual_path.string();
  } else {
    failure << "\n  cannot keep the actual frame: " << error;
  }
  if (comparable) {
    if (WritePng(diff_path.string(), DiffImage(expected, actual), error)) {
      failure << "\n  differences in red: " << diff_path.string();
    } else {
      failure << "\n  cannot keep the differences: " << error;
    }
  }
  failure << "\n  when the change is meant, TILEDEMO_UPDATE_GOLDEN=1 rewrites the golden frames";
  return failure;
}

}  // namespace testing_support
