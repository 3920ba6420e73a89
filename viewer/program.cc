// The viewer: start-up, the main loop and its scroll rules, and DrawView.
#include "viewer/program.h"

#include "pc/machine.h"
#include "pc/services.h"
#include "viewer/code_sites.h"
#include "viewer/file_names.h"
#include "viewer/palette_table.h"

namespace viewer {
namespace {

constexpr uint16_t kKeyboardInterruptOffset = 0x0400;  // in the module's code segment

}  // namespace

Program::Program(pc::Machine& machine, Observer observer)
    : machine_(machine),
      observer_(std::move(observer)),
      runtime_(machine),
      graphics_(machine),
      hook_(machine, {runtime_.module_code_segment(), kKeyboardInterruptOffset}) {}

int RunProgram(pc::Machine& machine, Observer observer) {
  Program program(machine, std::move(observer));
  return program.Run();
}

int Program::Run() {
  if (std::optional<int> early_exit = runtime_.Start()) return *early_exit;
  try {
    StartUp();
    for (;;) {
      machine_.Poll();
      if (!Pass()) return runtime_.Terminate();
    }
  } catch (const runtime::FatalError& error) {
    return runtime_.ReportAndTerminate(error);
  } catch (const pc::StopRequest&) {
    return runtime_.Terminate();  // as after Esc
  }
}

void Program::StartUp() {
  Allocate();
  graphics_.SetBuffers(arrays_.BackBuffer, pc::kVideoSegment);
  hook_.KeyboardInstall(arrays_.KeyTable, 0);
  SwitchToMode13h();
  view_ = ViewPosition{};
  map_reader_.LoadMap(arrays_.TileMap);
  if (observer_.map_loaded) observer_.map_loaded(ReadTileMap(machine_.memory(), arrays_.TileMap));
  LoadTiles();
  if (observer_.tiles_loaded) {
    const pc::Memory& memory = machine_.memory();
    observer_.tiles_loaded(memory.Span(arrays_.GrassImage, 0, kImageBytes),
                           memory.Span(arrays_.WaterImage, 0, kImageBytes));
  }
  DrawView();
}

void Program::Allocate() {
  arrays_.GrassImage = runtime_.AllocateArray(kImageBytes, sites::kAllocGrassImage);
  arrays_.WaterImage = runtime_.AllocateArray(kImageBytes, sites::kAllocWaterImage);
  arrays_.TileMap = runtime_.AllocateArray(kMapItems * 2, sites::kAllocTileMap);
  arrays_.BackBuffer = runtime_.AllocateArray(gfx::kBufferBytes, sites::kAllocBackBuffer);
  arrays_.KeyTable = runtime_.AllocateArray(keyboard::kTableEntries * 2, sites::kAllocKeyTable);
}

void Program::SwitchToMode13h() {
  using pc::Registers;
  using pc::VideoFunction;
  pc::Memory& mem = machine_.memory();
  const uint16_t ds = runtime_.data_segment();
  const uint16_t info = runtime::kVideoInfoBuffer.offset;
  Registers regs = Registers::Call(VideoFunction::kFunctionality);
  regs.bx = 0;
  regs.es = ds;
  regs.di = info;
  // Whether the adapter has mode 13h, from the BIOS's static functionality table. A BIOS
  // without the function leaves AL alone.
  machine_.Interrupt(pc::vectors::kVideo, regs);
  if (regs.al() != static_cast<uint8_t>(VideoFunction::kFunctionality))
    runtime_.Fail(runtime::kIllegalFunctionCall, sites::kSwitchMode);
  const uint16_t table_offset = mem.Read16(ds, info + pc::kFunctionalityTablePointer);
  const uint16_t table_segment = mem.Read16(ds, info + pc::kFunctionalityTablePointer + 2);
  const uint8_t modes =
      mem.Read8(table_segment, static_cast<uint16_t>(table_offset + pc::kFunctionalityMode13Byte));
  if (!(modes & pc::kFunctionalityMode13Bit))
    runtime_.Fail(runtime::kIllegalFunctionCall, sites::kSwitchMode);

  regs = Registers::Call(VideoFunction::kSetMode, pc::kMode13h);
  machine_.Interrupt(pc::vectors::kVideo, regs);
  runtime_.NoteModeSwitched();

  mem.CopyIn(ds, runtime::kPaletteTable.offset, kPaletteTable);
  regs = Registers::Call(VideoFunction::kPalette, pc::PaletteFunction::kSetDacBlock);
  regs.bx = 0;
  regs.cx = 256;
  regs.es = ds;
  regs.dx = runtime::kPaletteTable.offset;
  machine_.Interrupt(pc::vectors::kVideo, regs);

  // Text from here on (the error report) goes to a 40 x 25 window on page 0, cursor hidden.
  regs = Registers::Call(VideoFunction::kSelectPage, 0);
  machine_.Interrupt(pc::vectors::kVideo, regs);
  regs = Registers::Call(VideoFunction::kSetCursorShape);
  regs.cx = 0x2000;  // start line bit 5: no cursor
  machine_.Interrupt(pc::vectors::kVideo, regs);
}

// One complete frame of the map window.
void Program::DrawView() {
  const pc::Memory& mem = machine_.memory();
  // The drawing changes neither the view nor the arrays' segments, so they are read once.
  const ViewPosition view = view_;
  const uint16_t tile_map = arrays_.TileMap, grass = arrays_.GrassImage, water = arrays_.WaterImage;
  graphics_.ClearBuffer(0);
  // Column by column, each from the top: 22 x 14 tiles from (TileX, TileY), shifted FineX
  // pixels left and FineY pixels up.
  for (int i = 0; i < kDrawnColumns; ++i) {
    for (int j = 0; j < kDrawnRows; ++j) {
      const int column = view.TileX + i;
      const int row = view.TileY + j;
      const int16_t code = static_cast<int16_t>(
          mem.Read16(tile_map, static_cast<uint16_t>((column + kMapColumns * row) * 2)));
      const int16_t x = static_cast<int16_t>(kTileSize * i - view.FineX);
      const int16_t y = static_cast<int16_t>(kTileSize * j - view.FineY);
      if (code == kGrassCode) {
        graphics_.PutSpriteKeyed(grass, 0, x, y, 0);
      } else if (code == kWaterCode) {
        graphics_.PutSpriteKeyed(water, 0, x, y, 0);
      }  // any other code leaves the cell empty
    }
  }
  graphics_.ShowBuffer();
  if (observer_.view_drawn) observer_.view_drawn(view);
}

bool Program::KeyDown(int entry) const {
  return machine_.memory().Read16(arrays_.KeyTable, static_cast<uint16_t>(entry * 2)) == 1;
}

namespace {
int16_t Step(int16_t v, int delta) { return static_cast<int16_t>(v + delta); }  // wraps
}  // namespace

bool Program::Pass() {
  ViewPosition& v = view_;
  if (KeyDown(keyboard::kEntryEsc)) return false;
  // One key acts per pass, in this order, and moves the view by one pixel (but for the first
  // Right press from the start position): at a tile limit the fine offset keeps counting and
  // the view slides beyond the map. The rows share the columns' limit, so rows 42-49 never show.
  if (KeyDown(keyboard::kEntryDown)) {
    v.FineY = Step(v.FineY, 1);
    if (v.FineY > kTileSize && v.TileY < kTileLimit) {
      v.TileY = Step(v.TileY, 1);
      v.FineY = 1;
    }
  } else if (KeyDown(keyboard::kEntryUp)) {
    v.FineY = Step(v.FineY, -1);
    if (v.FineY < 1 && v.TileY > 0) {
      v.TileY = Step(v.TileY, -1);
      v.FineY = kTileSize;
    }
  } else if (KeyDown(keyboard::kEntryLeft)) {
    v.FineX = Step(v.FineX, -1);
    if (v.FineX < 1 && v.TileX > 0) {
      v.TileX = Step(v.TileX, -1);
      v.FineX = kTileSize;
    }
  } else if (KeyDown(keyboard::kEntryRight)) {
    v.FineX = Step(v.FineX, 1);
    if (v.FineX > kTileSize && v.TileX < kTileLimit) {
      v.TileX = Step(v.TileX, 1);
      v.FineX = 1;
    }
  } else {
    return true;  // nothing down: no redraw
  }
  DrawView();
  return true;
}

void Program::LoadTiles() {
  LoadMemoryImage(runtime_, kGrassFileName, arrays_.GrassImage, 0);
  LoadMemoryImage(runtime_, kWaterFileName, arrays_.WaterImage, 0);
}

}  // namespace viewer
