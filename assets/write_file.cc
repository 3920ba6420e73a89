// The file tools' one way of writing a file, apart from their reading so that the page, which
// runs the check but writes nothing, builds without the host's output files.
#include <string>

#include "assets/files.h"
#include "host/files/output_file.h"

namespace assets {

void WriteFile(const std::string& path, const std::string& contents) {
  // As every program of the project writes its files: beside the name, then renamed into place.
  std::string error;
  if (host::WriteOutputFile(path, contents, error)) return;
  const std::string shown = path == "-" ? "standard output" : path;
  const std::string named = shown + ": ";
  const std::string reason = error.rfind(named, 0) == 0 ? error.substr(named.size()) : error;
  throw OutputError(shown + ": cannot be written: " + reason);
}

}  // namespace assets
