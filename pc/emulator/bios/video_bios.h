// The video BIOS (INT 10h): mode set and query, the functionality table, DAC block loads and the
// text-row font loads.
#pragma once

#include <cstdint>

#include "pc/emulator/hardware/board.h"
#include "pc/emulator/hardware/vga.h"
#include "pc/registers.h"
#include "pc/services.h"

namespace pc {

class VideoBios {
 public:
  struct Settings {
    bool has_vga = true;
    // Text rows of the video mode at start: 25, 43 or 50.
    int text_rows = 25;
  };
  VideoBios(Board& board, Vga& vga, Settings settings)
      : board_(board), vga_(vga), settings_(settings) {}
  void Install();
  void Service(Registers& regs);

  uint8_t text_rows() const;

 private:
  void SetMode(uint8_t mode, bool clear);
  void FunctionalityInfo(Registers& regs);
  void SetDacBlock(const Registers& regs);
  void CharacterGenerator(const Registers& regs);
  void AlternateSelect(Registers& regs);
  static uint16_t CursorOffset(uint8_t page);
  void LoadFont(uint8_t height);
  // Teletype output at the cursor of the active page: CR, LF, backspace and bell act, other
  // characters are drawn and move the cursor on, and the screen scrolls at its bottom.
  void Teletype(uint8_t ch, uint8_t colour);
  void DrawCharacter(uint8_t ch, uint8_t colour, int column, int row);
  void ScrollUp();
  uint8_t columns() const;

  Board& board_;
  Vga& vga_;
  Settings settings_;
  int scan_lines_ = 400;       // for the next text mode set
  int text_scan_lines_ = 400;  // of the text mode in force
};

}  // namespace pc
