// Signal handlers that note a stop request for the emulated PC.
#include "apps/stop_signals.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace apps {
namespace {

volatile std::sig_atomic_t stop_signal = 0;

extern "C" void NoteStop(int signal_number) { stop_signal = signal_number; }

}  // namespace

void InstallStopSignals() {
  // Without SA_RESTART, so a blocking read of the terminal returns and the program can stop.
  struct sigaction action = {};
  action.sa_handler = NoteStop;
  sigemptyset(&action.sa_mask);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
}

void IgnoreBrokenPipe() { std::signal(SIGPIPE, SIG_IGN); }

bool StandardOutputWritten(const char* program, int earlier_error) {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  if (flushed && !std::ferror(stdout)) return true;
  const int code = !flushed && errno != 0 ? errno : earlier_error != 0 ? earlier_error : EIO;
  std::fprintf(stderr, "%s: cannot write standard output: %s\n", program, std::strerror(code));
  return false;
}

const volatile std::sig_atomic_t* StopFlag() { return &stop_signal; }

int ExitCode(int program_exit_code) {
  return stop_signal != 0 ? 128 + stop_signal : program_exit_code;
}

}  // namespace apps
