// SIGINT, SIGTERM and SIGHUP end the program through its own termination: the handler only
// notes the signal in a flag that the emulated PC watches (pc::Config::stop_flag). SIGPIPE is
// a write error like any other.
#pragma once

#include <csignal>

namespace apps {

void InstallStopSignals();
const volatile std::sig_atomic_t* StopFlag();

// A write to a pipe whose reader has gone fails with EPIPE rather than killing the process, so
// it is reported as the write error it is.
void IgnoreBrokenPipe();

// Flushes standard output. False, after "PROGRAM: cannot write standard output: REASON" on
// standard error, when anything written to it was lost; `earlier_error` is the errno of a
// failure the caller saw itself.
bool StandardOutputWritten(const char* program, int earlier_error = 0);

// The exit code: 128 + the signal's number after a signal, as shells expect, else the program's.
int ExitCode(int program_exit_code);

}  // namespace apps
