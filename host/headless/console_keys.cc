// Terminal lines as key presses.
#include "host/headless/console_keys.h"

#include <unistd.h>

#include "pc/emulator/keymap.h"

namespace host {

void ConsoleKeys::OnPoll(pc::EmulatedPc& machine, pc::PollPoint point) {
  if (point != pc::PollPoint::kService || at_end_ || machine.keyboard().HasPending()) return;
  // The terminal stays in its own (line) mode; the whole line is taken, so nothing typed for
  // the program is left for the shell afterwards.
  char c = 0;
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n == 0) {
      at_end_ = true;
      return;
    }
    if (n < 0) return;  // interrupted by a signal: the machine sees the stop request
    if (c == '\n') break;
  }
  const pc::Key& enter = *pc::FindKeyByName("Enter");
  machine.keyboard().Send(pc::MakeBytes(enter));
  machine.keyboard().Send(pc::BreakBytes(enter));
}

}  // namespace host
