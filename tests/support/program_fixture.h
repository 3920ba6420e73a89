// Builds the program on an emulated PC with in-memory files and captured standard output, and
// makes map and tile files for it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/headless/replay.h"
#include "pc/emulator/dos/memory_file_system.h"
#include "pc/emulator/emulated_pc.h"
#include "viewer/program.h"

namespace testing_support {

using pc::MemoryFileSystem;

// A map file of 2,500 values, one a line with CR LF, in the order the loader reads them:
// column 0 rows 0-49, then column 1, and so on.
std::string MapText(const std::function<int(int column, int row)>& code);
// A memory-image file holding a sprite image of the given size and pixels.
std::string TileFile(int width, int height, const std::vector<uint8_t>& pixels,
                     uint8_t mark = 0xFD);
// A memory-image file with exactly these data bytes.
std::string ImageFile(const std::string& data, uint8_t mark = 0xFD);
// A 16 x 16 tile of one colour.
std::string SolidTile(uint8_t colour);

struct Run {
  int exit_code = -1;
  std::string output;
};

class ProgramFixture {
 public:
  ProgramFixture();

  std::shared_ptr<MemoryFileSystem> fs = std::make_shared<MemoryFileSystem>();
  pc::Config config;
  std::string output;

  // The machine and program, made on first use from `config`.
  pc::EmulatedPc& machine();
  viewer::Program& program();

  // The runtime's start-up and the program's, up to the first frame.
  void StartToFirstFrame();
  // Sends keyboard bytes and delivers their interrupts, as an interrupt point does.
  void Send(std::vector<uint8_t> bytes);
  void Press(const char* key);
  void Release(const char* key);
  // One pass of the main loop; false when it ended the program.
  bool Pass();
  // Presses `key`, makes `passes` passes (each must go on), releases it.
  void Hold(const char* key, int passes);

  // The whole program from its entry, driven by a replay script.
  Run RunScript(const std::string& script);

  std::vector<uint8_t> Screen();

 private:
  std::unique_ptr<host::ReplayHost> replay_;
  std::unique_ptr<pc::EmulatedPc> machine_;
  std::unique_ptr<viewer::Program> program_;
};

}  // namespace testing_support
