// What every program of the project does with its command line: --help (-h) and --version
// (-V), --option=value as well as --option value, -- before operands that begin with -, and a
// two-line complaint with exit code 64 for an option it does not know.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace apps {

// Exit codes as sysexits.h has them.
inline constexpr int kUsageError = 64;   // a bad option or argument
inline constexpr int kNoInput = 66;      // an input file or folder that cannot be read
inline constexpr int kOutputError = 74;  // an output file that cannot be written

struct ProgramInfo {
  const char* name;   // "tiledemo"
  const char* usage;  // "tiledemo [--fullscreen] [DIR]", the line after "usage: "
  const char* help;   // what --help prints after the usage line, through WithFileNames
};

// Exit code 0 after printing the help or the version for --help (-h) or --version (-V);
// nothing for any other argument.
std::optional<int> StandardOption(const ProgramInfo& program, std::string_view arg);

// "NAME: WHY" and the usage line on standard error; returns kUsageError.
int UsageError(const ProgramInfo& program, std::string_view why);

// Whether the argument looks like an option ("-x", "--x"); "-" alone is an operand.
bool IsOption(std::string_view arg);

// The arguments of a command line one at a time, as options and operands: "--name=value" is
// the option "--name" with its value, and every argument after "--" is an operand.
class Arguments {
 public:
  Arguments(int argc, char** argv, int first) : argc_(argc), argv_(argv), next_(first) {}

  // Moves to the next argument; false after the last.
  bool Next();
  bool is_option() const { return option_; }
  // The operand, or the option's name without any "=value".
  const std::string& text() const { return text_; }
  // The option's value: the part after "=", or else the next argument, which it uses up.
  // False when there is none.
  bool Value(std::string& value);
  // Whether the option came with "=value", which an option that takes none refuses.
  bool has_attached_value() const { return attached_.has_value(); }

 private:
  int argc_;
  char** argv_;
  int next_;
  bool operands_only_ = false;
  bool option_ = false;
  std::string text_;
  std::optional<std::string> attached_;
};

}  // namespace apps
