// --help, --version, the usage error and the reading of arguments, the same in every program.
#include "apps/command_line.h"

#include <cstdio>
#include <string>

#include "apps/program_files.h"

namespace apps {

std::optional<int> StandardOption(const ProgramInfo& program, std::string_view arg) {
  if (arg == "--help" || arg == "-h") {
    std::printf("usage: %s\n%s", program.usage, WithFileNames(program.help).c_str());
    return 0;
  }
  if (arg == "--version" || arg == "-V") {
    std::printf("%s %s\n", program.name, TILEDEMO_VERSION);
    return 0;
  }
  return std::nullopt;
}

int UsageError(const ProgramInfo& program, std::string_view why) {
  std::fprintf(stderr, "%s: %.*s\nusage: %s\n", program.name, static_cast<int>(why.size()),
               why.data(), program.usage);
  return kUsageError;
}

bool IsOption(std::string_view arg) { return arg.size() > 1 && arg[0] == '-'; }

bool Arguments::Next() {
  // A value from the argument before must not carry over, or an option given without "=" would
  // seem to have one attached.
  attached_.reset();
  if (next_ >= argc_) return false;
  text_ = argv_[next_++];
  // The first "--" is skipped and only switches the mode, so a second one comes out as an operand
  // and the recursion goes one level deep at most.
  if (!operands_only_ && text_ == "--") {
    operands_only_ = true;
    return Next();
  }
  option_ = !operands_only_ && IsOption(text_);
  if (option_ && text_.rfind("--", 0) == 0) {
    // Only the first "=" splits: "--map=a=b.tmx" gives "--map" and "a=b.tmx". "--map=" attaches an
    // empty value, which still counts as one.
    if (const size_t equals = text_.find('='); equals != std::string::npos) {
      attached_ = text_.substr(equals + 1);
      text_.resize(equals);
    }
  }
  return true;
}

bool Arguments::Value(std::string& value) {
  if (attached_) {
    value = *attached_;
    return true;
  }
  // The next argument is taken whatever it looks like, even "--" or another option.
  if (next_ >= argc_) return false;
  value = argv_[next_++];
  return true;
}

}  // namespace apps
