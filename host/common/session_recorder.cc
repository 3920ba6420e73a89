// A session's keys as a key script.
#include "host/common/session_recorder.h"

#include <cstdio>

namespace host {

std::string_view SessionRecorder::Record(const std::vector<uint8_t>& bytes, bool in_service) {
  if (bytes.empty()) return {};
  keys_.Record(bytes);
  const size_t first = lines_.size();
  // A replay makes no passes while a service waits, so only the main loop's passes are counted.
  if (!in_service && keys_.passes() > mark_) {
    lines_ += "run " + std::to_string(keys_.passes() - mark_) + "\n";
    mark_ = keys_.passes();
  }
  lines_ += "bytes";
  for (const uint8_t b : bytes) {
    char hex[4];
    std::snprintf(hex, sizeof hex, " %02X", b);
    lines_ += hex;
  }
  lines_ += "\n";
  return std::string_view(lines_).substr(first);
}

std::string SessionRecorder::Script(const std::string& header) const {
  std::string text = header + lines_;
  if (const uint64_t passes = passes_since_last_line(); passes > 0)
    text += "run " + std::to_string(passes) + "\n";
  return text;
}

std::string ScriptHeader(const std::string& file_name) {
  return "# tiledemo-replay plays this back to the same frames, in a folder with the\n"
         "# same files: tiledemo-replay " +
         file_name + "\n";
}

}  // namespace host
