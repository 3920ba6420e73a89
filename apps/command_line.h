// What every program of the project does with its command line: --help and --version, and a
// two-line complaint with exit code 64 for an option it does not know.
#pragma once

#include <optional>
#include <string_view>

namespace apps {

// Exit codes as sysexits.h has them.
inline constexpr int kUsageError = 64;   // a bad option or argument
inline constexpr int kNoInput = 66;      // an input file or folder that cannot be read
inline constexpr int kOutputError = 74;  // an output file that cannot be written

struct ProgramInfo {
  const char* name;   // "tiledemo"
  const char* usage;  // "tiledemo [--fullscreen] [DIR]", the line after "usage: "
  const char* help;   // what --help prints after the usage line
};

// Exit code 0 after printing the help or the version for --help or --version; nothing for any
// other argument.
std::optional<int> StandardOption(const ProgramInfo& program, std::string_view arg);

// "NAME: WHY" and the usage line on standard error; returns kUsageError.
int UsageError(const ProgramInfo& program, std::string_view why);

// Whether the argument looks like an option ("-x", "--x"); "-" alone is an operand.
bool IsOption(std::string_view arg);

}  // namespace apps
