// The video BIOS (INT 10h): mode set and query, the functionality table, DAC block loads and the
// text-row font loads.
#pragma once

#include <cstdint>

#include "pc/registers.h"

namespace pc {

class Machine;

class VideoBios {
 public:
  explicit VideoBios(Machine& machine) : machine_(machine) {}
  void Install();
  void Service(Registers& regs);

  uint8_t text_rows() const;

 private:
  void SetMode(uint8_t mode, bool clear);
  void FunctionalityInfo(Registers& regs);
  void SetDacBlock(const Registers& regs);
  void LoadFont(uint8_t rows);

  Machine& machine_;
};

}  // namespace pc
