// The replay script parser, and the program driven by each script it accepts. A script that
// parses runs on valid sample files; shots and palettes go to fixed names in a scratch folder
// of this process, and scripts that would run for long (many passes, many pictures) are only
// parsed. Each run must end with Esc and nothing printed, close every file, write every picture,
// and leave the view where the scroll rules, applied to the keys the script sent, put it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "viewer/file_names.h"

namespace {

constexpr uint64_t kMostPasses = 300;
constexpr int kMostPictures = 3;

// The main loop's rules as the program's documentation states them: the first of Esc, Down, Up,
// Left, Right found down acts; each moves the view one pixel, and at the tile limits the fine
// offset keeps counting. All arithmetic wraps at 16 bits.
struct Model {
  std::array<bool, 128> down{};
  viewer::ViewPosition view;
  uint64_t passes = 0;  // each pass follows an interrupt point of its own

  void Feed(const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) down[b & 0x7F] = (b & 0x80) == 0;
  }
  static int16_t Plus(int16_t v, int d) { return static_cast<int16_t>(v + d); }
  // One pass; false when Esc ended the program.
  bool Pass() {
    ++passes;
    viewer::ViewPosition& v = view;
    if (down[1]) return false;
    if (down[80]) {
      v.FineY = Plus(v.FineY, 1);
      if (v.FineY > 16 && v.TileY < 28) v.TileY = Plus(v.TileY, 1), v.FineY = 1;
    } else if (down[72]) {
      v.FineY = Plus(v.FineY, -1);
      if (v.FineY < 1 && v.TileY > 0) v.TileY = Plus(v.TileY, -1), v.FineY = 16;
    } else if (down[75]) {
      v.FineX = Plus(v.FineX, -1);
      if (v.FineX < 1 && v.TileX > 0) v.TileX = Plus(v.TileX, -1), v.FineX = 16;
    } else if (down[77]) {
      v.FineX = Plus(v.FineX, 1);
      if (v.FineX > 16 && v.TileX < 28) v.TileX = Plus(v.TileX, 1), v.FineX = 1;
    }
    return true;
  }
  void Run(const std::vector<host::ScriptLine>& script) {
    // The script's key bytes arrive before the pass that follows them.
    for (const host::ScriptLine& line : script) {
      if (line.kind == host::ScriptLine::Kind::kBytes) Feed(line.bytes);
      if (line.kind != host::ScriptLine::Kind::kRun) continue;
      for (uint64_t i = 0; i < line.passes; ++i) {
        if (!Pass()) return;
      }
    }
    Feed({0x01});  // the replay presses Esc at the end of the script
    Pass();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  std::string error;
  auto parsed = host::ParseScript(in, viewer::kFileNames, error);
  if (!parsed) {
    if (error.empty() || error.find('\n') != std::string::npos)
      fuzz::Fail("a refused script without a one-line message: \"" + error + "\"");
    return 0;
  }

  uint64_t passes = 0;
  int pictures = 0;
  int last_line = 0;
  for (host::ScriptLine& line : *parsed) {
    if (line.line_number <= last_line) fuzz::Fail("script lines out of order");
    last_line = line.line_number;
    switch (line.kind) {
      case host::ScriptLine::Kind::kBytes:
        // Only a key that sends nothing when let go (Pause) makes a line without bytes.
        if (line.bytes.empty() && std::string_view(line.verb->name) != "release")
          fuzz::Fail("a key line without bytes");
        break;
      case host::ScriptLine::Kind::kRun:
        passes += std::min<uint64_t>(line.passes, kMostPasses + 1);
        break;
      case host::ScriptLine::Kind::kShot:
        ++pictures;
        line.file =
            fuzz::ScratchFolder() + (line.file.ends_with(".png") ? "/shot.png" : "/shot.raw");
        break;
      case host::ScriptLine::Kind::kPalette:
        ++pictures;
        line.file = fuzz::ScratchFolder() + "/palette";
        break;
    }
  }
  if (passes > kMostPasses || pictures > kMostPictures) return 0;

  Model model;
  model.Run(*parsed);
  const fuzz::Outcome& reference = fuzz::ReferenceRun();
  const fuzz::Outcome outcome = fuzz::RunViewer(fuzz::Files{}, std::move(*parsed), &reference);
  fuzz::CheckEnding(outcome, {});
  if (outcome.exit_code != 0) fuzz::Fail("the sample files did not end with Esc", &outcome);
  if (!outcome.replay_error.empty()) fuzz::Fail("cannot write " + outcome.replay_error, &outcome);
  const viewer::ViewPosition& v = outcome.view;
  const viewer::ViewPosition& m = model.view;
  if (v.TileX != m.TileX || v.TileY != m.TileY || v.FineX != m.FineX || v.FineY != m.FineY ||
      outcome.passes != model.passes) {
    fuzz::Fail("view " + std::to_string(v.TileX) + "/" + std::to_string(v.FineX) + ", " +
                   std::to_string(v.TileY) + "/" + std::to_string(v.FineY) + " after " +
                   std::to_string(outcome.passes) + " passes; the rules give " +
                   std::to_string(m.TileX) + "/" + std::to_string(m.FineX) + ", " +
                   std::to_string(m.TileY) + "/" + std::to_string(m.FineY) + " after " +
                   std::to_string(model.passes),
               &outcome);
  }
  return 0;
}
