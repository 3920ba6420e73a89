// Running one of the project's programs as a user would, through the shell, and what it said:
// its exit code, its standard output and its standard error.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace testing_support {

struct ProgramResult {
  int exit_code = -1;  // -1 when it did not exit by itself (a signal)
  std::string out, err;
};

// A program started by StartProgram, running beside the test, which polls it or waits for it.
// The test goes on in its one thread meanwhile: a test process that forks while it runs a
// second thread can leave the child stuck under an emulator (qemu-user), so none does.
class RunningProgram {
 public:
  RunningProgram(pid_t pid, std::filesystem::path out, std::filesystem::path err);
  RunningProgram(RunningProgram&& other) noexcept;
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;
  ~RunningProgram();  // waits for a program still running

  // Whether it has ended, without waiting; then Wait returns at once.
  bool Ended();
  // Waits for its end and returns what it said (once: the outputs are read and removed).
  ProgramResult Wait();

 private:
  pid_t pid_;
  int status_ = 0;
  bool ended_ = false;
  std::filesystem::path out_, err_;
};

// Starts `command` (the program and its arguments, quoted for the shell, after any shell words
// of its own such as variable assignments) through /bin/sh in `folder`, its standard input from
// `input`. The output is caught outside `folder`, so the folder holds only what the program
// itself wrote. In a cross build the programs' paths the tests are given are scripts that start
// each program in the emulator (tests/CMakeLists.txt), so a command runs it there as it is.
RunningProgram StartProgram(const std::filesystem::path& folder, const std::string& command,
                            const std::string& input = "/dev/null");

// StartProgram, then Wait.
ProgramResult RunProgram(const std::filesystem::path& folder, const std::string& command,
                         const std::string& input = "/dev/null");

// A folder of a test's own in the system's temporary folder, named after the test and the
// process, empty when it is made and removed with what it holds when it goes.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& name);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A whole file, empty when it cannot be read; and one written whole.
std::string ReadWholeFile(const std::filesystem::path& path);
void WriteWholeFile(const std::filesystem::path& path, const std::string& contents);

}  // namespace testing_support
