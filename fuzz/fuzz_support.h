// What the fuzz targets share: valid sample files made in code, a whole run of the viewer on an
// emulated PC with in-memory files and captured output, and the checks every run must pass.
// A failed check prints what was wrong and aborts, which libFuzzer records as a crash.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/headless/replay.h"
#include "pc/emulator/dos/memory_file_system.h"
#include "pc/emulator/emulated_pc.h"
#include "viewer/program.h"

namespace fuzz {

// A valid map file: 50 lines of 50 comma-separated codes, grass with a band of water.
std::string SampleMap();
// A valid 16 x 16 tile file (267 bytes) of two colours, neither of them 0.
std::string SampleTile(uint8_t colour, uint8_t detail);

struct Files {
  std::string map = SampleMap();
  std::string grass = SampleTile(120, 2);
  std::string water = SampleTile(32, 9);
};

struct Outcome {
  int exit_code = -1;
  std::string output;
  int dos_open_handles = 0;  // DOS handles still open after the run
  int fs_open_files = 0;     // files the file system still holds open
  std::string replay_error;  // a shot or palette that could not be written
  viewer::Arrays arrays;
  viewer::ViewPosition view;
  uint64_t passes = 0;
  std::vector<uint8_t> grass_image;  // the grass array's 260 bytes at the end
  std::vector<uint8_t> water_image;  // and the water array's
  bool back_buffer_clear = false;    // the back buffer holds nothing but zeros
  std::vector<int16_t> tile_map;     // the 2,500 tile codes at the end, column + 50 * row
  std::vector<uint8_t> memory;       // the whole emulated memory at the end, when kept
};

// Runs the program from its entry on these files, driven by `script` through a ReplayHost (an
// empty script presses Esc at the first interrupt point). With a `reference`, checks at the end
// that the run kept to its arrays and buffers (CheckConfined); without one, keeps the memory.
Outcome RunViewer(const Files& files, std::vector<host::ScriptLine> script = {},
                  const struct Outcome* reference = nullptr);

// An error report the program may end with: its message and the offset in the module's code.
struct Report {
  std::string_view message;
  uint16_t offset;
};

// Prints `what` (and the outcome) to stderr and aborts.
[[noreturn]] void Fail(const std::string& what, const Outcome* outcome = nullptr);

// Exit code 0 with no output, or 1 with exactly one report line that is one of `allowed`; no
// file is left open either way.
void CheckEnding(const Outcome& outcome, std::initializer_list<Report> allowed);

// The run wrote nothing of emulated memory outside the program's five arrays, the video memory
// and the data segment's path, channel and header buffers, compared with `reference`, a run on
// valid files.
void CheckConfined(const Outcome& outcome, std::span<const uint8_t> memory,
                   const Outcome& reference);

// What a run that stopped at the map (`at_tiles` false) or at the grass tile left in the arrays
// it never reached: nothing.
void CheckUnreached(const Outcome& outcome, bool at_tiles);

// The reference run of Files{} with an empty script, made once.
const Outcome& ReferenceRun();

// A folder of its own under the temporary directory, removed with its files at exit.
const std::string& ScratchFolder();

}  // namespace fuzz
