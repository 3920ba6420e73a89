// The memory-image loader through the whole program: the input is grass.nen, beside a valid map
// and water.nen. The program must run to its first frame and end with Esc, or stop with one of
// the loader's reports; either way every file is closed and nothing of emulated memory outside
// the arrays and buffers changes. After a report the water array and the back buffer are still
// empty; a clean run holds exactly the file's data bytes in the grass array, zeros after them,
// and the water tile and the map of the reference run.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::Outcome& reference = fuzz::ReferenceRun();
  fuzz::Files files;
  files.grass.assign(reinterpret_cast<const char*>(data), size);
  const fuzz::Outcome outcome = fuzz::RunViewer(files, {}, &reference);
  fuzz::CheckEnding(
      outcome, {{"Bad file mode", 0x02A4}, {"Bad file mode", 0x02ED}, {"Bad file mode", 0x02FB}});
  if (outcome.exit_code != 0) {
    fuzz::CheckUnreached(outcome, true);
    return 0;
  }
  if (outcome.water_image != reference.water_image || outcome.tile_map != reference.tile_map)
    fuzz::Fail("water.nen or the map did not load as in the reference run", &outcome);

  // The 7-byte header, then `length` bytes copied unchanged.
  if (size < 7) fuzz::Fail("a file shorter than its header was accepted", &outcome);
  const size_t length = data[5] | size_t{data[6]} << 8;
  if (length > viewer::kImageBytes || size - 7 < length)
    fuzz::Fail("an image longer than the array or the file was accepted", &outcome);
  const std::vector<uint8_t>& image = outcome.grass_image;
  for (size_t i = 0; i < viewer::kImageBytes; ++i) {
    const uint8_t expected = i < length ? data[7 + i] : 0;
    if (image[i] != expected) fuzz::Fail("the grass array does not hold the file's data", &outcome);
  }
  const uint32_t width = (image[0] | uint32_t{image[1]} << 8) >> 3;
  const uint32_t height = image[2] | uint32_t{image[3]} << 8;
  if (width * height > viewer::kImageBytes - 4)
    fuzz::Fail("a sprite with more pixels than the array holds was accepted", &outcome);
  // The first frame was drawn and Esc ended the program at the first pass.
  if (outcome.passes != 1) fuzz::Fail("the program did not end at its first pass", &outcome);
  return 0;
}
