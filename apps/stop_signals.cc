// Signal handlers that note a stop request for the emulated PC.
#include "apps/stop_signals.h"

#include <csignal>

namespace apps {
namespace {

volatile std::sig_atomic_t stop_signal = 0;

extern "C" void NoteStop(int signal_number) { stop_signal = signal_number; }

}  // namespace

void InstallStopSignals() {
  struct sigaction action {};
  action.sa_handler = NoteStop;
  sigemptyset(&action.sa_mask);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
}

int StopSignal() { return stop_signal; }

void StopOnSignal::OnPoll(pc::Machine& machine, pc::PollPoint point) {
  if (stop_signal != 0 && !machine.stop_requested()) machine.RequestStop();
  if (inner_) inner_->OnPoll(machine, point);
  if (stop_signal != 0 && !machine.stop_requested()) machine.RequestStop();
}

bool StopOnSignal::MoreInputPossible() const {
  return stop_signal == 0 && (!inner_ || inner_->MoreInputPossible());
}

int ExitCode(int program_exit_code) {
  return stop_signal != 0 ? 128 + stop_signal : program_exit_code;
}

}  // namespace apps
