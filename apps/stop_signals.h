// SIGINT, SIGTERM and SIGHUP end the program through its own termination: the handler only
// notes the signal in a flag that the emulated PC watches (pc::Config::stop_flag).
#pragma once

#include <csignal>

namespace apps {

void InstallStopSignals();
const volatile std::sig_atomic_t* StopFlag();

// The exit code: 128 + the signal's number after a signal, as shells expect, else the program's.
int ExitCode(int program_exit_code);

}  // namespace apps
