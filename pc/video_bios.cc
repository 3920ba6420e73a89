// INT 10h services of a VGA BIOS.
#include "pc/video_bios.h"

#include <algorithm>

#include "pc/font8x8.h"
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
  const int rows = machine_.config().text_rows;
  if (rows == 43 || rows == 50) {
    Registers regs = Registers::WithAx(rows == 43 ? 0x1201 : 0x1202);
    regs.bx = 0x0030;
    Service(regs);
    SetMode(0x03, true);
    regs = Registers::WithAx(0x1112);
    Service(regs);
  }
}

// The BIOS data area is ordinary memory that any program can write; the text geometry read from
// it is kept to what a VGA can show, so no value there makes the BIOS reach past video memory.
uint8_t VideoBios::text_rows() const {
  const int rows = machine_.memory().Read8(kBdaSegment, kBdaRowsMinusOne) + 1;
  return static_cast<uint8_t>(std::clamp(rows, 1, 50));
}

void VideoBios::Service(Registers& regs) {
  switch (regs.ah()) {
    case 0x00:
      SetMode(regs.al() & 0x7F, !(regs.al() & 0x80));
      break;
    case 0x01:
      machine_.memory().Write16(kBdaSegment, kBdaCursorShape, regs.cx);
      break;
    case 0x02:
      machine_.memory().Write8(kBdaSegment, kBdaCursorPositions + (regs.bh() & 7) * 2, regs.dl());
      machine_.memory().Write8(kBdaSegment, kBdaCursorPositions + (regs.bh() & 7) * 2 + 1, regs.dh());
      break;
    case 0x03:
      regs.set_dl(machine_.memory().Read8(kBdaSegment, kBdaCursorPositions + (regs.bh() & 7) * 2));
      regs.set_dh(machine_.memory().Read8(kBdaSegment, kBdaCursorPositions + (regs.bh() & 7) * 2 + 1));
      regs.cx = machine_.memory().Read16(kBdaSegment, kBdaCursorShape);
      break;
    case 0x05:
      machine_.memory().Write8(kBdaSegment, kBdaActivePage, regs.al() & 7);
      break;
    case 0x0E:
      Teletype(regs.al(), regs.bl());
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
      // mode; the rows are the scan lines over the font's height (43 rows from 350 lines with
      // the 8x8 font, 50 from 400).
      switch (regs.al() & 0x0F) {
        case 0x01: LoadFont(14); break;
        case 0x02: LoadFont(8); break;
        case 0x04: LoadFont(16); break;
        default: break;
      }
      break;
    case 0x12:
      // Alternate select 30h: the scan lines of the text modes set from now on (AL 0: 200,
      // 1: 350, 2: 400).
      if (regs.bl() == 0x30 && regs.al() <= 2) {
        scan_lines_ = regs.al() == 0 ? 200 : regs.al() == 1 ? 350 : 400;
        regs.set_al(0x12);
      }
      break;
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
  if (!graphics) text_scan_lines_ = scan_lines_;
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
    // As many cells as the tallest text mode has, so rows a font load adds are blank too.
    for (uint16_t i = 0; i < 80 * 50; ++i) mem.Write16(0xB800, static_cast<uint16_t>(i * 2), 0x0720);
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

uint8_t VideoBios::columns() const {
  const int columns = machine_.memory().Read16(kBdaSegment, kBdaColumns);
  return static_cast<uint8_t>(std::clamp(columns, 1, machine_.vga().mode() == 0x13 ? 40 : 80));
}

void VideoBios::Teletype(uint8_t ch, uint8_t colour) {
  Memory& mem = machine_.memory();
  const uint16_t cursor = kBdaCursorPositions + mem.Read8(kBdaSegment, kBdaActivePage) * 2;
  int column = mem.Read8(kBdaSegment, cursor);
  int row = mem.Read8(kBdaSegment, static_cast<uint16_t>(cursor + 1));
  const int cols = columns(), rows = text_rows();
  switch (ch) {
    case 0x07:
      break;  // the bell: no sound here
    case 0x08:
      if (column > 0) --column;
      break;
    case 0x0D:
      column = 0;
      break;
    case 0x0A:
      ++row;
      break;
    default:
      DrawCharacter(ch, colour, column, row);
      if (++column >= cols) {
        column = 0;
        ++row;
      }
      break;
  }
  if (row >= rows) {
    ScrollUp();
    row = rows - 1;
  }
  mem.Write8(kBdaSegment, cursor, static_cast<uint8_t>(column));
  mem.Write8(kBdaSegment, static_cast<uint16_t>(cursor + 1), static_cast<uint8_t>(row));
}

void VideoBios::DrawCharacter(uint8_t ch, uint8_t colour, int column, int row) {
  Memory& mem = machine_.memory();
  if (column >= columns() || row >= text_rows()) return;
  if (machine_.vga().mode() != 0x13) {
    const uint16_t cell = static_cast<uint16_t>((row * columns() + column) * 2);
    mem.Write8(0xB800, cell, ch);
    return;  // the cell keeps its attribute
  }
  // In mode 13h the glyph is drawn in the colour over the picture, which shows between its
  // strokes.
  const auto& glyph = Glyph8x8(ch);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      if (glyph[y] & (0x80 >> x)) {
        mem.Write8(kVideoSegment, static_cast<uint16_t>((row * 8 + y) * 320 + column * 8 + x), colour);
      }
    }
  }
}

void VideoBios::ScrollUp() {
  Memory& mem = machine_.memory();
  if (machine_.vga().mode() == 0x13) {
    auto video = mem.Span(kVideoSegment, 0, 64000);
    std::copy(video.begin() + 8 * 320, video.end(), video.begin());
    std::fill(video.end() - 8 * 320, video.end(), 0);
    return;
  }
  const int cols = columns(), rows = text_rows();
  auto text = mem.Span(0xB800, 0, static_cast<uint32_t>(cols * rows * 2));
  std::copy(text.begin() + cols * 2, text.end(), text.begin());
  for (int i = (rows - 1) * cols; i < rows * cols; ++i) {
    text[i * 2] = ' ';
    text[i * 2 + 1] = 0x07;
  }
}

void VideoBios::LoadFont(uint8_t height) {
  if (machine_.vga().mode() == 0x13) return;  // text fonts only
  Memory& mem = machine_.memory();
  const int rows = std::clamp(text_scan_lines_ / height, 1, 50);
  mem.Write8(kBdaSegment, kBdaRowsMinusOne, static_cast<uint8_t>(rows - 1));
  mem.Write8(kBdaSegment, kBdaCharHeight, height);
}

}  // namespace pc
