// The shell runs the program; its two output streams go to files of the test's own.
#include "tests/support/run_program.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace testing_support {

namespace fs = std::filesystem;

// Runs a command through std::system and collects what it left behind. RunProgram sends both
// streams to files in the temporary folder, named by process id and a running count so that
// parallel runs do not share them, and reads them back with ReadWholeFile before removing them.
ProgramResult RunProgram(const fs::path& folder, const std::string& command,
                         const std::string& input) {
  static std::atomic<int> runs{0};
  const fs::path base = fs::temp_directory_path() / ("run_program_" + std::to_string(::getpid()) +
                                                     "_" + std::to_string(runs++));
  const fs::path out = base.string() + ".out", err = base.string() + ".err";
  const std::string line = "cd '" + folder.string() + "' && " + command + " <'" + input + "' >'" +
                           out.string() + "' 2>'" + err.string() + "'";
  const int status = std::system(line.c_str());
  ProgramResult r;
  // std::system returns a wait status, so the exit code has to be taken out of it.
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // When the cd fails, && skips the command and neither file is made; both strings then come back
  // empty.
  r.out = ReadWholeFile(out);
  r.err = ReadWholeFile(err);
  fs::remove(out);
  fs::remove(err);
  return r;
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

}  // namespace testing_support
