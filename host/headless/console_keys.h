// The keyboard of a PC without a window: when a DOS or BIOS service waits for a key, a line typed
// on the terminal (standard input) stands for one press of Enter.
#pragma once

#include "pc/emulator/emulated_pc.h"

namespace host {

class ConsoleKeys : public pc::Host {
 public:
  void OnPoll(pc::EmulatedPc& machine, pc::PollPoint point) override;
  bool MoreInputPossible() const override { return !at_end_; }

 private:
  bool at_end_ = false;
};

}  // namespace host
