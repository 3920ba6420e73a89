// The viewer started on the sample data and moved to a view, and what the peers draw from it.
#include "bench/scene.h"

#include <stdexcept>

#include "keyboard/hook.h"
#include "pc/emulator/dos/file_system.h"
#include "pc/emulator/emulated_pc.h"
#include "viewer/program.h"

namespace bench {

std::string View::Name() const {
  return "FineX:" + std::to_string(fine_x) + "/FineY:" + std::to_string(fine_y);
}

// The machine is declared first because the program is constructed on it: members are made in this
// order and destroyed in the reverse, so the machine outlives the program.
struct ViewerAtView::State {
  pc::EmulatedPc machine;
  viewer::Program program{machine};
  explicit State(pc::Config config) : machine(std::move(config)) {}
};

namespace {

// The program reads its files from the current directory, as on DOS: here the data folder.
std::shared_ptr<pc::FileSystem> DataFolder(const char* data_dir) {
  // A result that tests true means the folder cannot be used.
  if (pc::CheckHostFolder(data_dir))
    throw std::runtime_error(std::string("cannot enter ") + data_dir);
  return pc::MakeHostFileSystem(data_dir);
}

}  // namespace

ViewerAtView::ViewerAtView(const char* data_dir, const View& view)
    : ViewerAtView(DataFolder(data_dir), view) {}

ViewerAtView::ViewerAtView(std::shared_ptr<pc::FileSystem> files, const View& view) {
  pc::Config config;
  config.file_system = std::move(files);
  config.standard_output = [](uint8_t) {};
  state_ = std::make_unique<State>(std::move(config));
  viewer::Program& program = state_->program;
  // A true result is a failure. Start has to succeed before StartUp runs, and the view and arrays
  // are read only after both.
  if (program.runtime().Start()) throw std::runtime_error("the runtime's start-up failed");
  program.StartUp();
  // Left or Right held until FineX is there; the start position leaves FineY at 5.
  pc::Memory& mem = state_->machine.memory();
  const uint16_t keys = program.arrays().KeyTable;
  // Each turn runs one pass with the needed arrow's word set in the key table, so the view moves
  // as it does for a user. From the start at 20 to 7 that is 13 passes with Left. Equality is the
  // only way out, so the FineX asked for must be one the passes reach.
  while (program.view().FineX != view.fine_x) {
    const bool left = program.view().FineX > view.fine_x;
    const int entry = left ? keyboard::kEntryLeft : keyboard::kEntryRight;
    mem.Write16(keys, static_cast<uint16_t>(entry * 2), 1);
    program.Pass();
    // Released after every pass, so the direction is chosen afresh and no key stays down once the
    // view is reached.
    mem.Write16(keys, static_cast<uint16_t>(entry * 2), 0);
  }
  if (program.view().FineY != view.fine_y) throw std::runtime_error("unexpected FineY");
}

// Defined here, where State is complete, because unique_ptr needs the whole type to delete it.
ViewerAtView::~ViewerAtView() = default;

void ViewerAtView::DrawView() { state_->program.DrawView(); }

// A view of the machine's memory, not a copy: the next DrawView changes what it shows, and it must
// not outlive this object.
std::span<const uint8_t> ViewerAtView::Screen() const {
  return state_->machine.memory().Span(pc::kVideoSegment, 0, kPixels);
}

std::span<const uint8_t, 768> ViewerAtView::Dac() const {
  return std::span<const uint8_t, 768>(state_->machine.vga().dac());
}

std::array<std::array<uint8_t, kTile * kTile>, 2> ViewerAtView::Tiles() const {
  const pc::Memory& mem = state_->machine.memory();
  const viewer::Arrays& a = state_->program.arrays();
  std::array<std::array<uint8_t, kTile * kTile>, 2> tiles;
  const uint16_t segments[2] = {a.GrassImage, a.WaterImage};
  for (int k = 0; k < 2; ++k) {
    // An image starts with two words, its width in bits and its height in rows, and the pixels
    // follow at offset 4. A width word of 128 gives 128 >> 3 = 16 pixels.
    if (mem.Read16(segments[k], 0) >> 3 != kTile || mem.Read16(segments[k], 2) != kTile) {
      throw std::runtime_error("a sample tile is not 16 x 16");
    }
    mem.CopyOut(segments[k], 4, tiles[k]);
  }
  return tiles;
}

std::array<std::array<int8_t, kRows>, kColumns> ViewerAtView::Kinds() const {
  const pc::Memory& mem = state_->machine.memory();
  const viewer::ViewPosition& v = state_->program.view();
  std::array<std::array<int8_t, kRows>, kColumns> kinds;
  for (int i = 0; i < kColumns; ++i) {
    for (int j = 0; j < kRows; ++j) {
      // The map lies row by row, though kinds is indexed by column first. With 50 map columns,
      // TileX 3, TileY 2 and i = j = 1 give cell 4 + 50 * 3 = 154, the word at byte 308.
      const int cell = (v.TileX + i) + viewer::kMapColumns * (v.TileY + j);
      const auto code = static_cast<int16_t>(
          mem.Read16(state_->program.arrays().TileMap, static_cast<uint16_t>(cell * 2)));
      kinds[i][j] = code == viewer::kGrassCode ? 0 : code == viewer::kWaterCode ? 1 : -1;
    }
  }
  return kinds;
}

}  // namespace bench
