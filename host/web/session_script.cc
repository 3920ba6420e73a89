// Script lines from delivered bytes.
#include "host/web/session_script.h"

#include <cstdio>

namespace host {

std::vector<std::string> SessionScript::Delivered(std::span<const uint8_t> bytes, bool in_service) {
  std::vector<std::string> lines;
  if (bytes.empty()) return lines;
  // A replay makes no passes while a service waits, so only the main loop's passes are counted.
  if (!in_service && passes_ > mark_) {
    lines.push_back("run " + std::to_string(passes_ - mark_));
    mark_ = passes_;
  }
  std::string line = "bytes";
  for (const uint8_t b : bytes) {
    char hex[4];
    std::snprintf(hex, sizeof hex, " %02X", b);
    line += hex;
  }
  lines.push_back(std::move(line));
  lines_.insert(lines_.end(), lines.begin(), lines.end());
  return lines;
}

}  // namespace host
