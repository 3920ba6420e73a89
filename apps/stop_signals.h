// SIGINT, SIGTERM and SIGHUP end the program through its own termination: the handler only
// notes the signal, and a host wrapper asks the emulated PC to stop at its next interrupt point.
#pragma once

#include "pc/machine.h"

namespace apps {

void InstallStopSignals();
// The signal that asked the program to stop, or 0.
int StopSignal();

// Passes every poll on to `inner` (which may be null) after turning a noted signal into a stop
// request.
class StopOnSignal : public pc::Host {
 public:
  explicit StopOnSignal(pc::Host* inner) : inner_(inner) {}
  void OnPoll(pc::Machine& machine, pc::PollPoint point) override;
  bool MoreInputPossible() const override;

 private:
  pc::Host* inner_;
};

// The exit code: 128 + the signal's number after a signal, as shells expect, else the program's.
int ExitCode(int program_exit_code);

}  // namespace apps
