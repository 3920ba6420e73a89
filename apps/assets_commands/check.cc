// check: what the viewer will do with a folder's files, loaded by its own loaders.
#include "assets/check.h"

#include <cstdio>
#include <string>
#include <system_error>

#include "apps/assets_commands/commands.h"
#include "apps/command_line.h"
#include "pc/emulator/dos/file_system.h"

namespace assets_commands {

int Check(const Args& args, Options&, const Numbers&) {
  const std::string folder = args.empty() ? std::string() : args[0];
  if (!folder.empty()) {
    const std::error_code error = pc::CheckHostFolder(folder);
    if (error) {
      std::fprintf(stderr, "tiledemo-assets: cannot enter %s: %s\n", args[0].c_str(),
                   error.message().c_str());
      return apps::kNoInput;
    }
  }
  const assets::CheckResult result = assets::CheckFiles(pc::MakeHostFileSystem(folder));
  for (const std::string& line : result.lines) std::printf("%s\n", line.c_str());
  return result.ok ? 0 : kCheckFailed;
}

}  // namespace assets_commands
