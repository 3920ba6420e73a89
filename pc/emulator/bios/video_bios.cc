// INT 10h services of a VGA BIOS.
#include "pc/emulator/bios/video_bios.h"

#include <algorithm>

#include "pc/emulator/bios/font8x8.h"
#include "pc/emulator/hardware/layout.h"
#include "pc/services.h"

namespace pc {
namespace {

using namespace layout;

// The static functionality table: modes 0-7, 8-0Fh and 10h-13h supported (byte 2, bit 3 is
// mode 13h), then scan lines, character blocks and the other capability bytes of a VGA.
constexpr uint8_t kStaticTable[16] = {0xFF, 0xE0, 0x0F, 0x00, 0x00, 0x00, 0x00, 0x07,
                                      0x02, 0x08, 0xE7, 0x0C, 0x00, 0x00, 0x00, 0x00};
static_assert(kStaticTable[kFunctionalityMode13Byte] & kFunctionalityMode13Bit,
              "the table says mode 13h is there");

}  // namespace

void VideoBios::Install() {
  board_.RegisterRoutine(kBiosVideo, [this](Registers& regs) { Service(regs); });
  board_.SetVector(vectors::kVideo, kBiosVideo);
  Memory& mem = board_.memory();
  for (int i = 0; i < 16; ++i) {
    mem.Write8(kVideoStaticTable.segment, static_cast<uint16_t>(kVideoStaticTable.offset + i),
               kStaticTable[i]);
  }
  SetMode(kModeText80x25, true);
  const int rows = settings_.text_rows;
  if (rows == 43 || rows == 50) {
    Registers regs = Registers::Call(VideoFunction::kAlternateSelect,
                                     rows == 43 ? ScanLines::k350 : ScanLines::k400);
    regs.set_bl(static_cast<uint8_t>(pc::AlternateSelect::kScanLines));
    Service(regs);
    SetMode(kModeText80x25, true);
    regs =
        Registers::Call(VideoFunction::kCharacterGenerator, pc::CharacterGenerator::kLoad8x8Rows);
    Service(regs);
  }
}

// The BIOS data area is ordinary memory that any program can write; the text geometry read from
// it is kept to what a VGA can show, so no value there makes the BIOS reach past video memory.
uint8_t VideoBios::text_rows() const {
  const int rows = board_.memory().Read8(bios_data::kSegment, bios_data::kRowsMinusOne) + 1;
  return static_cast<uint8_t>(std::clamp(rows, 1, 50));
}

void VideoBios::Service(Registers& regs) {
  Memory& mem = board_.memory();
  // clang-format off
  switch (static_cast<VideoFunction>(regs.ah())) {
    using enum VideoFunction;
    using namespace bios_data;
    case kSetMode: SetMode(regs.al() & ~kModeKeepScreen, !(regs.al() & kModeKeepScreen)); break;
    case kSetCursorShape: mem.Write16(kSegment, kCursorShape, regs.cx); break;
    case kSetCursorPosition: {
      const uint16_t at = CursorOffset(regs.bh());
      mem.Write8(kSegment, at, regs.dl());
      mem.Write8(kSegment, static_cast<uint16_t>(at + 1), regs.dh());
      break;
    }
    case kGetCursorPosition: {
      const uint16_t at = CursorOffset(regs.bh());
      regs.set_dl(mem.Read8(kSegment, at));
      regs.set_dh(mem.Read8(kSegment, static_cast<uint16_t>(at + 1)));
      regs.cx = mem.Read16(kSegment, kCursorShape);
      break;
    }
    case kSelectPage: mem.Write8(kSegment, kActivePage, regs.al() & 7); break;
    case kTeletype: Teletype(regs.al(), regs.bl()); break;
    case kGetMode:
      regs.set_al(mem.Read8(kSegment, kVideoMode));
      regs.set_ah(static_cast<uint8_t>(mem.Read16(kSegment, kColumns)));
      regs.set_bh(mem.Read8(kSegment, kActivePage));
      break;
    case kPalette:
      if (static_cast<PaletteFunction>(regs.al()) == PaletteFunction::kSetDacBlock) {
        SetDacBlock(regs);
      }
      break;
    case kCharacterGenerator: CharacterGenerator(regs); break;
    case kAlternateSelect: AlternateSelect(regs); break;
    case kFunctionality:
      if (settings_.has_vga && regs.bx == 0) FunctionalityInfo(regs);
      break;
    default: break;
  }
  // clang-format on
}

uint16_t VideoBios::CursorOffset(uint8_t page) {
  return static_cast<uint16_t>(bios_data::kCursorPositions + (page & 7) * 2);
}

// 1111h/1112h/1114h (and 1101h/1102h/1104h): load the 8x14, 8x8 or 8x16 font into a text mode;
// the rows are the scan lines over the font's height (43 rows from 350 lines with the 8x8 font,
// 50 from 400).
void VideoBios::CharacterGenerator(const Registers& regs) {
  switch (static_cast<pc::CharacterGenerator>(regs.al())) {
    using enum pc::CharacterGenerator;
    case kLoad8x14:
    case kLoad8x14Rows:
      LoadFont(14);
      break;
    case kLoad8x8:
    case kLoad8x8Rows:
      LoadFont(8);
      break;
    case kLoad8x16:
    case kLoad8x16Rows:
      LoadFont(16);
      break;
    default:
      break;
  }
}

// Alternate select 30h: the scan lines of the text modes set from now on.
void VideoBios::AlternateSelect(Registers& regs) {
  if (static_cast<pc::AlternateSelect>(regs.bl()) != pc::AlternateSelect::kScanLines) return;
  switch (static_cast<ScanLines>(regs.al())) {
    case ScanLines::k200:
      scan_lines_ = 200;
      break;
    case ScanLines::k350:
      scan_lines_ = 350;
      break;
    case ScanLines::k400:
      scan_lines_ = 400;
      break;
    default:
      return;
  }
  regs.set_al(static_cast<uint8_t>(VideoFunction::kAlternateSelect));  // supported
}

void VideoBios::SetMode(uint8_t mode, bool clear) {
  Memory& mem = board_.memory();
  const bool graphics = mode == kMode13h;
  if (graphics && !settings_.has_vga) return;
  vga_.set_mode(mode);
  if (!graphics) text_scan_lines_ = scan_lines_;
  mem.Write8(bios_data::kSegment, bios_data::kVideoMode, mode);
  mem.Write16(bios_data::kSegment, bios_data::kColumns, graphics ? 40 : 80);
  mem.Write8(bios_data::kSegment, bios_data::kRowsMinusOne, 24);
  mem.Write8(bios_data::kSegment, bios_data::kCharHeight, graphics ? 8 : 16);
  mem.Write8(bios_data::kSegment, bios_data::kActivePage, 0);
  for (int page = 0; page < 8; ++page)
    mem.Write16(bios_data::kSegment, CursorOffset(static_cast<uint8_t>(page)), 0);
  // In mode 13h there is no hardware cursor; in text modes the usual underline cursor.
  mem.Write16(bios_data::kSegment, bios_data::kCursorShape, graphics ? 0x2000 : 0x0607);
  if (graphics) {
    if (clear) mem.Fill(kVideoSegment, 0, 0x10000, 0);
  } else if (clear) {
    // As many cells as the tallest text mode has, so rows a font load adds are blank too.
    for (uint16_t i = 0; i < 80 * 50; ++i)
      mem.Write16(kTextSegment, static_cast<uint16_t>(i * 2), 0x0720);
  }
  vga_.LoadDefaultPalette();
}

void VideoBios::FunctionalityInfo(Registers& regs) {
  Memory& mem = board_.memory();
  mem.Fill(regs.es, regs.di, 64, 0);
  const uint16_t pointer = static_cast<uint16_t>(regs.di + kFunctionalityTablePointer);
  mem.Write16(regs.es, pointer, kVideoStaticTable.offset);
  mem.Write16(regs.es, static_cast<uint16_t>(pointer + 2), kVideoStaticTable.segment);
  mem.Write8(regs.es, static_cast<uint16_t>(regs.di + 4),
             mem.Read8(bios_data::kSegment, bios_data::kVideoMode));
  mem.Write16(regs.es, static_cast<uint16_t>(regs.di + 5),
              mem.Read16(bios_data::kSegment, bios_data::kColumns));
  mem.Write8(regs.es, static_cast<uint16_t>(regs.di + 0x22), text_rows());
  regs.set_al(static_cast<uint8_t>(VideoFunction::kFunctionality));  // supported
}

void VideoBios::SetDacBlock(const Registers& regs) {
  Memory& mem = board_.memory();
  uint16_t src = regs.dx;
  for (uint32_t i = 0; i < regs.cx; ++i) {
    const uint8_t r = mem.Read8(regs.es, src++);
    const uint8_t g = mem.Read8(regs.es, src++);
    const uint8_t b = mem.Read8(regs.es, src++);
    vga_.SetDacEntry(static_cast<uint8_t>(regs.bx + i), r, g, b);
  }
}

uint8_t VideoBios::columns() const {
  const int columns = board_.memory().Read16(bios_data::kSegment, bios_data::kColumns);
  return static_cast<uint8_t>(std::clamp(columns, 1, vga_.mode() == kMode13h ? 40 : 80));
}

void VideoBios::Teletype(uint8_t ch, uint8_t colour) {
  Memory& mem = board_.memory();
  const uint16_t cursor = CursorOffset(mem.Read8(bios_data::kSegment, bios_data::kActivePage));
  int column = mem.Read8(bios_data::kSegment, cursor);
  int row = mem.Read8(bios_data::kSegment, static_cast<uint16_t>(cursor + 1));
  const int cols = columns(), rows = text_rows();
  switch (ch) {
    case '\a':
      break;  // no sound here
    case '\b':
      if (column > 0) --column;
      break;
    case '\r':
      column = 0;
      break;
    case '\n':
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
  mem.Write8(bios_data::kSegment, cursor, static_cast<uint8_t>(column));
  mem.Write8(bios_data::kSegment, static_cast<uint16_t>(cursor + 1), static_cast<uint8_t>(row));
}

void VideoBios::DrawCharacter(uint8_t ch, uint8_t colour, int column, int row) {
  Memory& mem = board_.memory();
  if (column >= columns() || row >= text_rows()) return;
  if (vga_.mode() != kMode13h) {
    const uint16_t cell = static_cast<uint16_t>((row * columns() + column) * 2);
    mem.Write8(kTextSegment, cell, ch);
    return;  // the cell keeps its attribute
  }
  // In mode 13h the glyph is drawn in the colour over the picture, which shows between its
  // strokes.
  const auto& glyph = Glyph8x8(ch);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      if (glyph[y] & (0x80 >> x)) {
        mem.Write8(kVideoSegment,
                   static_cast<uint16_t>((row * 8 + y) * kScreenWidth + column * 8 + x), colour);
      }
    }
  }
}

void VideoBios::ScrollUp() {
  Memory& mem = board_.memory();
  if (vga_.mode() == kMode13h) {
    auto video = mem.Span(kVideoSegment, 0, kScreenBytes);
    std::copy(video.begin() + 8 * kScreenWidth, video.end(), video.begin());
    std::fill(video.end() - 8 * kScreenWidth, video.end(), 0);
    return;
  }
  const int cols = columns(), rows = text_rows();
  auto text = mem.Span(kTextSegment, 0, static_cast<uint32_t>(cols * rows * 2));
  std::copy(text.begin() + cols * 2, text.end(), text.begin());
  for (int i = (rows - 1) * cols; i < rows * cols; ++i) {
    text[i * 2] = ' ';
    text[i * 2 + 1] = 0x07;
  }
}

void VideoBios::LoadFont(uint8_t height) {
  if (vga_.mode() == kMode13h) return;  // text fonts only
  Memory& mem = board_.memory();
  const int rows = std::clamp(text_scan_lines_ / height, 1, 50);
  mem.Write8(bios_data::kSegment, bios_data::kRowsMinusOne, static_cast<uint8_t>(rows - 1));
  mem.Write8(bios_data::kSegment, bios_data::kCharHeight, height);
}

}  // namespace pc
