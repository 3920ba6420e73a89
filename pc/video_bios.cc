// INT 10h services of a VGA BIOS.
#include "pc/video_bios.h"

#include "pc/layout.h"
#include "pc/machine.h"

namespace pc {
namespace {

using namespace layout;

// The static functionality table: modes 0-7, 8-0Fh and 10h-13h supported (byte 2, bit 3 is
// mode 13h), then scan lines, character blocks and the other capability bytes of a VGA.
constexpr uint8_t kStaticTable[16] = {0xFF, 0xE0, 0x0F, 0x00, 0x00, 0x00, 0x00, 0x07,
                                      0x02, 0x08, 0xE7, 0x0C, 0x00, 0x00, 0x00, 0x00};

}  // namespace

void VideoBios::Install() {
  machine_.RegisterRoutine(kBiosVideo, [this](Registers& regs) { Service(regs); });
  machine_.SetVector(0x10, kBiosVideo);
  Memory& mem = machine_.memory();
  for (int i = 0; i < 16; ++i) {
    mem.Write8(kVideoStaticTable.segment, static_cast<uint16_t>(kVideoStaticTable.offset + i),
               kStaticTable[i]);
  }
  SetMode(0x03, true);
}

uint8_t VideoBios::text_rows() const {
  return static_cast<uint8_t>(machine_.memory().Read8(kBdaSegment, kBdaRowsMinusOne) + 1);
}

void VideoBios::Service(Registers& regs) {
  switch (regs.ah()) {
    case 0x00:
      SetMode(regs.al() & 0x7F, !(regs.al() & 0x80));
      break;
    case 0x0F: {
      Memory& mem = machine_.memory();
      regs.set_al(mem.Read8(kBdaSegment, kBdaVideoMode));
      regs.set_ah(static_cast<uint8_t>(mem.Read16(kBdaSegment, kBdaColumns)));
      regs.set_bh(mem.Read8(kBdaSegment, kBdaActivePage));
      break;
    }
    case 0x10:
      if (regs.al() == 0x12) SetDacBlock(regs);
      break;
    case 0x11:
      // 1111h/1112h/1114h (and 1101h/1102h/1104h): load the 8x14, 8x8 or 8x16 font into a text
      // mode, which gives 28 or 43/50 or 25 rows.
      switch (regs.al() & 0x0F) {
        case 0x01: LoadFont(machine_.vga().mode() == 0x07 ? 25 : 28); break;
        case 0x02: LoadFont(50); break;
        case 0x04: LoadFont(25); break;
        default: break;
      }
      break;
    case 0x12:
      break;  // alternate select: nothing to configure on this adapter
    case 0x1B:
      if (machine_.config().has_vga && regs.bx == 0) FunctionalityInfo(regs);
      break;
    default:
      break;
  }
}

void VideoBios::SetMode(uint8_t mode, bool clear) {
  Memory& mem = machine_.memory();
  Vga& vga = machine_.vga();
  const bool graphics = mode == 0x13;
  if (graphics && !machine_.config().has_vga) return;
  vga.set_mode(mode);
  mem.Write8(kBdaSegment, kBdaVideoMode, mode);
  mem.Write16(kBdaSegment, kBdaColumns, graphics ? 40 : 80);
  mem.Write8(kBdaSegment, kBdaRowsMinusOne, 24);
  mem.Write8(kBdaSegment, kBdaCharHeight, graphics ? 8 : 16);
  mem.Write8(kBdaSegment, kBdaActivePage, 0);
  for (int page = 0; page < 8; ++page) mem.Write16(kBdaSegment, kBdaCursorPositions + page * 2, 0);
  // In mode 13h there is no hardware cursor; in text modes the usual underline cursor.
  mem.Write16(kBdaSegment, kBdaCursorShape, graphics ? 0x2000 : 0x0607);
  if (graphics) {
    if (clear) mem.Fill(kVideoSegment, 0, 0x10000, 0);
  } else if (clear) {
    for (uint16_t i = 0; i < 80 * 25; ++i) mem.Write16(0xB800, static_cast<uint16_t>(i * 2), 0x0720);
  }
  vga.LoadDefaultPalette();
}

void VideoBios::FunctionalityInfo(Registers& regs) {
  Memory& mem = machine_.memory();
  mem.Fill(regs.es, regs.di, 64, 0);
  mem.Write16(regs.es, regs.di, kVideoStaticTable.offset);
  mem.Write16(regs.es, static_cast<uint16_t>(regs.di + 2), kVideoStaticTable.segment);
  mem.Write8(regs.es, static_cast<uint16_t>(regs.di + 4), mem.Read8(kBdaSegment, kBdaVideoMode));
  mem.Write16(regs.es, static_cast<uint16_t>(regs.di + 5), mem.Read16(kBdaSegment, kBdaColumns));
  mem.Write8(regs.es, static_cast<uint16_t>(regs.di + 0x22), text_rows());
  regs.set_al(0x1B);
}

void VideoBios::SetDacBlock(const Registers& regs) {
  Memory& mem = machine_.memory();
  Vga& vga = machine_.vga();
  uint16_t src = regs.dx;
  for (uint32_t i = 0; i < regs.cx; ++i) {
    const uint8_t r = mem.Read8(regs.es, src++);
    const uint8_t g = mem.Read8(regs.es, src++);
    const uint8_t b = mem.Read8(regs.es, src++);
    vga.SetDacEntry(static_cast<uint8_t>(regs.bx + i), r, g, b);
  }
}

void VideoBios::LoadFont(uint8_t rows) {
  Memory& mem = machine_.memory();
  mem.Write8(kBdaSegment, kBdaRowsMinusOne, static_cast<uint8_t>(rows - 1));
  mem.Write8(kBdaSegment, kBdaCharHeight, static_cast<uint8_t>(rows >= 43 ? 8 : rows == 28 ? 14 : 16));
}

}  // namespace pc
