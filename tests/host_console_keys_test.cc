// The error prompt's key taken from a terminal by the headless console keyboard: at the end of
// input, and on a terminal that cannot be read, the prompt ends at once; on a terminal left
// non-blocking it waits for the line. Either way it waits without using the CPU. Each case
// runs the program in a process of its own on a pseudo-terminal of its own, and takes that
// process's CPU time from the kernel.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "host/headless/console_keys.h"
#include "pc/emulator/emulated_pc.h"
#include "tests/support/memory_file_system.h"
#include "viewer/program.h"

namespace {

constexpr char kPrompt[] = "Hit any key to return to system";
// A process that spins instead of waiting uses a whole core until this ends it.
constexpr unsigned kLifetimeSeconds = 10;

enum class Terminal {
  kEndOfInput,   // the user types the end-of-file character
  kBackground,   // the program's process group is not the terminal's: reads give EIO
  kNonBlocking,  // standard input is non-blocking: reads give EAGAIN until a line is typed
};

// How the program's process ended, as its parent sends it through a pipe.
struct Report {
  int exit_code = -1;  // -1: killed by a signal
  double cpu_seconds = 0;
};

struct Ending {
  Report report;
  std::string terminal;  // what the program wrote on it
};

// The program, with no map to load, stops with an error report and the prompt on standard
// output and reads its key from standard input; returns its exit code.
int RunProgramWithoutFiles() {
  pc::Config config;
  config.console = true;
  config.file_system = std::make_shared<testing_support::MemoryFileSystem>();
  pc::EmulatedPc machine(config);
  host::ConsoleKeys keys;
  machine.set_host(&keys);
  return viewer::RunProgram(machine);
}

// Everything the terminal has to read until `until` has come, or until nothing can write to
// it any more.
void ReadTerminal(int master, std::string& into, const char* until = nullptr) {
  char buffer[256];
  while (!until || into.find(until) == std::string::npos) {
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) return;  // EIO once the last writer has closed it
    into.append(buffer, static_cast<size_t>(n));
  }
}

// Runs the program on a new terminal whose session it shares with a parent of its own, which
// reports the program's ending through a pipe. `at_prompt` is called with the terminal's other
// side once the prompt is on it.
Ending RunAtPrompt(Terminal terminal, const std::function<void(int master)>& at_prompt) {
  int master = -1, slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
    ADD_FAILURE() << "no pseudo-terminal";
    return {};
  }
  int report[2];
  if (::pipe(report) != 0) {
    ADD_FAILURE() << "no pipe";
    return {};
  }
  std::fflush(nullptr);
  const pid_t leader = ::fork();
  if (leader == 0) {
    // The session leader, with the terminal as its controlling terminal and in the foreground.
    ::close(master);
    ::close(report[0]);
    if (::setsid() < 0 || ::ioctl(slave, TIOCSCTTY, 0) != 0) ::_exit(100);
    const pid_t program = ::fork();
    if (program == 0) {
      ::dup2(slave, STDIN_FILENO);
      ::dup2(slave, STDOUT_FILENO);
      ::close(slave);
      ::close(report[1]);
      if (terminal == Terminal::kBackground) {
        ::setpgid(0, 0);
        std::signal(SIGTTIN, SIG_IGN);  // so a read fails rather than stopping the process
      }
      if (terminal == Terminal::kNonBlocking)
        ::fcntl(STDIN_FILENO, F_SETFL, ::fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
      ::alarm(kLifetimeSeconds);
      const int code = RunProgramWithoutFiles();
      std::fflush(nullptr);
      ::_exit(code);
    }
    ::close(slave);
    int status = 0;
    rusage usage{};
    ::wait4(program, &status, 0, &usage);
    const Report r{WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                   static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6};
    ::_exit(::write(report[1], &r, sizeof r) == sizeof r ? 0 : 101);
  }
  ::close(slave);
  ::close(report[1]);
  Ending ending;
  ReadTerminal(master, ending.terminal, kPrompt);
  if (ending.terminal.find(kPrompt) != std::string::npos) at_prompt(master);
  ReadTerminal(master, ending.terminal);
  if (::read(report[0], &ending.report, sizeof ending.report) != sizeof ending.report)
    ADD_FAILURE() << "no report of the program's ending";
  ::close(report[0]);
  // The terminal closes only after the session leader is gone: closing it hangs the session up.
  int status = 0;
  ::waitpid(leader, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the session leader failed";
  ::close(master);
  return ending;
}

// Gives a program that would spin time to show it: a second with the terminal left alone.
void LeaveAlone() { ::poll(nullptr, 0, 1000); }

TEST(ConsolePrompt, EndsOrWaitsWithoutSpinningWhateverTheTerminalDoes) {
  struct Case {
    const char* name;
    Terminal terminal;
    std::function<void(int master)> at_prompt;
  };
  const Case cases[] = {
      {"end of input", Terminal::kEndOfInput,
       [](int master) { ASSERT_EQ(::write(master, "\x04", 1), 1); }},
      {"read error", Terminal::kBackground, [](int) {}},
      {"non-blocking, then a line", Terminal::kNonBlocking,
       [](int master) {
         LeaveAlone();
         ASSERT_EQ(::write(master, "\n", 1), 1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Ending e = RunAtPrompt(c.terminal, c.at_prompt);
    EXPECT_NE(e.terminal.find("File not found in module TILEDEMO at address "), std::string::npos)
        << e.terminal;
    EXPECT_NE(e.terminal.find(kPrompt), std::string::npos) << e.terminal;
    EXPECT_EQ(e.report.exit_code, 1) << "-1 when it had to be killed";
    // Far below the second a spinning prompt takes in the non-blocking case, and the ten it
    // takes where it never ends.
    EXPECT_LT(e.report.cpu_seconds, 0.5);
  }
}

}  // namespace
