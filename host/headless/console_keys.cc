// Terminal lines as key presses.
#include "host/headless/console_keys.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "pc/emulator/keymap.h"

namespace host {
namespace {

enum class LineRead { kLine, kInterrupted, kNoMore };

// Reads standard input up to the end of a line, waiting for it without using the CPU. A signal
// ends the wait so the machine can see a stop request; the end of input, and a terminal that
// cannot be read (EIO in a background process group, a hang-up), end it for good.
LineRead ReadLine() {
  char c = 0;
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n == 1) {
      if (c == '\n') return LineRead::kLine;
      continue;
    }
    if (n < 0 && errno == EINTR) return LineRead::kInterrupted;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A terminal left non-blocking by someone else: wait until it has something to say, then
      // let the read tell what it was.
      pollfd in{.fd = STDIN_FILENO, .events = POLLIN, .revents = 0};
      if (::poll(&in, 1, -1) >= 0) continue;
      if (errno == EINTR) return LineRead::kInterrupted;
    }
    return LineRead::kNoMore;
  }
}

}  // namespace

void ConsoleKeys::OnPoll(pc::EmulatedPc& machine, pc::PollPoint point) {
  if (point != pc::PollPoint::kService || at_end_ || machine.keyboard().HasPending()) return;
  // The terminal stays in its own (line) mode; the whole line is taken, so nothing typed for
  // the program is left for the shell afterwards.
  switch (ReadLine()) {
    case LineRead::kLine:
      break;
    case LineRead::kInterrupted:
      return;
    case LineRead::kNoMore:
      at_end_ = true;
      return;
  }
  const pc::Key& enter = *pc::FindKeyByName("Enter");
  machine.keyboard().Send(pc::MakeBytes(enter));
  machine.keyboard().Send(pc::BreakBytes(enter));
}

}  // namespace host
