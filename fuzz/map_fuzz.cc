// The map file reader through the whole program: the input is map1.map, beside two valid tiles.
// The program must end with Esc (exit 0, nothing printed) or with one of the map's own error
// reports, close every file, and write nothing of emulated memory outside its arrays and buffers;
// after a report the tile arrays and the back buffer are still empty, after Esc the tiles are
// those of the reference run.
// Two more runs check the reader against itself:
// - spaces before the first item are skipped, so the same file after a few of them loads the
//   same codes and ends the same way, though every 512-byte block of it then starts elsewhere;
// - a map that loaded, written out again as plain numbers, loads the same codes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"

namespace {

void CheckSame(const fuzz::Outcome& a, const fuzz::Outcome& b, const std::string& what) {
  if (a.exit_code != b.exit_code || a.output != b.output || a.tile_map != b.tile_map)
    fuzz::Fail(what + " (exit " + std::to_string(b.exit_code) + ", output \"" + b.output +
                   "\" against exit " + std::to_string(a.exit_code) + ")",
               &a);
}

void CheckEnding(const fuzz::Outcome& outcome) {
  fuzz::CheckEnding(
      outcome,
      {{"Input past end of file", 0x01B3}, {"Overflow", 0x01C2}, {"Type mismatch", 0x01C2}});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::Outcome& reference = fuzz::ReferenceRun();
  fuzz::Files files;
  files.map.assign(reinterpret_cast<const char*>(data), size);
  const fuzz::Outcome outcome = fuzz::RunViewer(files, {}, &reference);
  CheckEnding(outcome);

  fuzz::Files shifted;
  shifted.map = std::string(1 + size % 509, ' ') + files.map;
  CheckSame(outcome, fuzz::RunViewer(shifted, {}, &reference),
            "the file after leading spaces loads differently");

  if (outcome.exit_code != 0) {
    fuzz::CheckUnreached(outcome, false);
    return 0;
  }
  if (outcome.grass_image != reference.grass_image || outcome.water_image != reference.water_image)
    fuzz::Fail("the tiles did not load as in the reference run", &outcome);
  fuzz::Files plain;
  plain.map.clear();
  for (int c = 0; c < viewer::kMapColumns; ++c) {
    for (int r = 0; r < viewer::kMapRows; ++r)
      plain.map += std::to_string(outcome.tile_map[c + viewer::kMapColumns * r]) + "\r\n";
  }
  CheckSame(outcome, fuzz::RunViewer(plain, {}, &reference),
            "the loaded codes written out as numbers load differently");
  return 0;
}
