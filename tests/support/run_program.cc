// The shell runs the program, started by posix_spawn; its two output streams go to files of the
// test's own.
#include "tests/support/run_program.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

// Starts a command as a child process, then collects its exit status and captured output; file and
// scratch-folder helpers support this. A RunningProgram owns one child: Ended and Wait share
// status_ and ended_ so that it is reaped only once, and a pid_ of -1 means nothing is left to
// collect.
extern char** environ;

namespace testing_support {

namespace fs = std::filesystem;

RunningProgram::RunningProgram(pid_t pid, fs::path out, fs::path err)
    : pid_(pid), out_(std::move(out)), err_(std::move(err)) {}

// The moved-from object gets pid_ -1, so its destructor neither waits for the child nor removes
// the output files.
RunningProgram::RunningProgram(RunningProgram&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      status_(other.status_),
      ended_(other.ended_),
      out_(std::move(other.out_)),
      err_(std::move(other.err_)) {}

RunningProgram::~RunningProgram() {
  if (pid_ > 0) Wait();
}

bool RunningProgram::Ended() {
  if (!ended_ && pid_ > 0) {
    pid_t got;
    // With WNOHANG a child still running gives 0, which leaves ended_ false.
    while ((got = ::waitpid(pid_, &status_, WNOHANG)) < 0 && errno == EINTR) {
    }
    // A child that cannot be waited for is over, and said nothing of how it ended.
    if (got < 0) status_ = -1;
    ended_ = got == pid_ || got < 0;
  }
  return ended_;
}

ProgramResult RunningProgram::Wait() {
  ProgramResult r;
  if (pid_ <= 0) return r;
  // If Ended has already reaped the child, its status_ stands; another waitpid would fail and
  // overwrite it with -1.
  if (!ended_) {
    pid_t got;
    while ((got = ::waitpid(pid_, &status_, 0)) < 0 && errno == EINTR) {
    }
    if (got < 0) status_ = -1;
    ended_ = true;
  }
  pid_ = -1;
  r.exit_code = status_ != -1 && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  r.out = ReadWholeFile(out_);
  r.err = ReadWholeFile(err_);
  fs::remove(out_);
  fs::remove(err_);
  return r;
}

RunningProgram StartProgram(const fs::path& folder, const std::string& command,
                            const std::string& input) {
  // The process id separates test processes running at once, the counter the runs within one:
  // process 812 uses run_program_812_0, then run_program_812_1.
  static std::atomic<int> runs{0};
  const fs::path base = fs::temp_directory_path() / ("run_program_" + std::to_string(::getpid()) +
                                                     "_" + std::to_string(runs++));
  const fs::path out = base.string() + ".out", err = base.string() + ".err";
  // The redirections belong to the command alone. If cd fails, the command never runs, no output
  // files appear and both outputs read as empty. A relative input path is resolved inside the
  // folder.
  std::string line = "cd '" + folder.string() + "' && " + command + " <'" + input + "' >'" +
                     out.string() + "' 2>'" + err.string() + "'";
  char sh[] = "sh", dash_c[] = "-c";
  char* argv[] = {sh, dash_c, line.data(), nullptr};
  pid_t pid = -1;
  // posix_spawn returns its error number instead of setting errno.
  if (const int e = ::posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv, environ); e != 0)
    throw std::runtime_error("cannot start /bin/sh: " + std::string(std::strerror(e)));
  return RunningProgram(pid, out, err);
}

ProgramResult RunProgram(const fs::path& folder, const std::string& command,
                         const std::string& input) {
  return StartProgram(folder, command, input).Wait();
}

std::string ReadWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteWholeFile(const fs::path& path, const std::string& contents) {
  std::ofstream(path, std::ios::binary) << contents;
}

ScratchFolder::ScratchFolder(const std::string& name)
    : path_(fs::temp_directory_path() / (name + "_" + std::to_string(::getpid()))) {
  fs::remove_all(path_);
  fs::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

}  // namespace testing_support
