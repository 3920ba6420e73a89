// --help, --version and the usage error, the same in every program.
#include "apps/command_line.h"

#include <cstdio>
#include <string>

namespace apps {

std::optional<int> StandardOption(const ProgramInfo& program, std::string_view arg) {
  if (arg == "--help") {
    std::printf("usage: %s\n%s", program.usage, program.help);
    return 0;
  }
  if (arg == "--version") {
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

}  // namespace apps
