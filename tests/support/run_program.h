// Running one of the project's programs as a user would, through the shell, and what it said:
// its exit code, its standard output and its standard error.
#pragma once

#include <filesystem>
#include <string>

namespace testing_support {

struct ProgramResult {
  int exit_code = -1;  // -1 when it did not exit by itself (a signal)
  std::string out, err;
};

// Runs `command` (the program and its arguments, quoted for the shell, after any shell words of
// its own such as variable assignments) in `folder`, its standard input from `input`. The output
// is caught outside `folder`, so the folder holds only what the program itself wrote. In a
// cross build the programs' paths the tests are given are scripts that start each program in
// the emulator (tests/CMakeLists.txt), so a command runs it there as it is.
ProgramResult RunProgram(const std::filesystem::path& folder, const std::string& command,
                         const std::string& input = "/dev/null");

// A whole file, empty when it cannot be read; and one written whole.
std::string ReadWholeFile(const std::filesystem::path& path);
void WriteWholeFile(const std::filesystem::path& path, const std::string& contents);

}  // namespace testing_support
